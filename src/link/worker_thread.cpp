/*
 * Runs the hooks on a thread of its own, steered by two shared signals: the atomic run flag, which
 * the loop tests, and `woken_`, which cuts a wait short. The run flag is never set again after a
 * stop.
 */
#include "link/worker_thread.h"

#include <exception>
#include <system_error>

namespace trelvani {

CWorkerThread::~CWorkerThread() {
  Stop();
}

bool CWorkerThread::Start() {
  if (thread_.joinable()) return false;
  // Cleared before the thread exists, or the true set by a quick thread could be overwritten.
  ended_ = false;
  try {
    thread_ = std::thread([this] {
      Run();
      ended_ = true;
      OnEnded();
    });
  } catch (const std::system_error&) {
    ended_ = true;
    return false;
  }
  return true;
}

void CWorkerThread::RequestStop() {
  // Cleared before the wake, so that the woken loop sees the stop.
  runFlag_ = false;
  OnStopRequested();
  WakeWorker();
}

void CWorkerThread::Stop() {
  RequestStop();
  // A thread cannot join itself, so a Stop called from a hook only asks.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

int CWorkerThread::Run() {
  try {
    OnStart();
    while (runFlag_) {
      OnStep();
      if (runFlag_) WaitForWork();
    }
  } catch (const std::exception& error) {
    runFlag_ = false;
    OnFailure(error.what());
  } catch (...) {
    runFlag_ = false;
    OnFailure("an exception of unknown type");
  }
  OnEnd();
  return 0;
}

void CWorkerThread::WaitForWork() {
  WaitForWake(std::chrono::milliseconds(1));
}

void CWorkerThread::WakeWorker() {
  {
    std::lock_guard lock(wakeMutex_);
    // Remembered under the mutex, so a wake that comes between two waits ends the next one.
    woken_ = true;
  }
  wake_.notify_one();
}

void CWorkerThread::WaitForWake(std::chrono::microseconds timeout) {
  std::unique_lock lock(wakeMutex_);
  wake_.wait_for(lock, timeout, [this] { return woken_ || !runFlag_; });
  woken_ = false;
}

}  // namespace trelvani
