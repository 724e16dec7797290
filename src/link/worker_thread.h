// A thread that runs a start hook once, then a step hook over and over until
// it is stopped, waiting between steps for as long as the step asks.
//
// Stopping: Stop() clears the run flag, wakes the wait and joins. Every
// blocking point of a step is bounded (port writes have time-outs and are
// abandoned when a stop is asked; a channel send returns 0 once the main
// window is gone), so the thread always ends within that bound; a thread
// cannot be killed on every platform.
//
// An exception that escapes a hook is a fault of the program: the loop does
// not go on as if nothing happened (it might fail the same way for ever, or
// lose bytes without a word). It ends, OnFailure reports the exception once,
// and OnEnd runs as after a stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace trelvani {

class CWorkerThread {
 public:
  CWorkerThread() = default;
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;
  // A derived class must call Stop() in its own destructor, while its hooks
  // still exist.
  virtual ~CWorkerThread();

  // Creates and starts the thread. False when it could not be created (or
  // was started before). Called once, by the owner's thread.
  bool Start();
  // Ends the loop and waits for the thread. Returns at once when the thread
  // never started. Called by the owner's thread, which must not be one the
  // worker may be waiting for (see RequestStop).
  virtual void Stop();
  // Asks the loop to end without waiting for it (and calls OnStopRequested):
  // a user-interface thread that the worker may be waiting on keeps handling
  // its messages until HasEnded(), then calls Stop().
  void RequestStop();
  // True once the thread has left its loop (or never started).
  bool HasEnded() const { return ended_.load(); }
  // The thread's body: OnStart(), then OnStep() and WaitForWork() while the
  // run flag is set, then OnEnd(). An exception escaping OnStart(), OnStep()
  // or WaitForWork() ends the loop and is passed to OnFailure() first.
  // Returns 0.
  virtual int Run();

  bool IsRunning() const { return runFlag_.load(); }

 protected:
  virtual void OnStart() {}
  virtual void OnStep() {}
  // Called on the thread once the loop has ended.
  virtual void OnEnd() {}
  // Called on the thread last of all, once HasEnded() is true: wakes a
  // thread that waits for that without looking at it again and again.
  virtual void OnEnded() {}
  // Called on the thread, once, with the text of an exception that ended the
  // loop, before OnEnd().
  virtual void OnFailure(const std::string& what) = 0;
  // Called by RequestStop() on the thread that asks for the stop: whatever
  // may hold the loop up for long is cut short here.
  virtual void OnStopRequested() {}
  // Waits until there is work or the stop; by default at most 1 ms.
  virtual void WaitForWork();
  // Interrupts WaitForWork() from another thread.
  virtual void WakeWorker();
  // Waits on the thread's own condition for at most `timeout`, or until
  // WakeWorker() or Stop().
  void WaitForWake(std::chrono::microseconds timeout);

 private:
  std::atomic<bool> runFlag_{true};
  std::atomic<bool> ended_{true};
  std::thread thread_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace trelvani
