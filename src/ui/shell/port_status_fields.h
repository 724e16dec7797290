// The status bar's fields for the port: its name and state (オープン,
// クローズ, 接続中 while an open is under way, or 切断 when the device went
// away), the line settings it was
// given ("115200 8N1") and the lamps of the modem lines: CTS, DSR, DCD and RI
// as the port reports them, RTS and DTR as the script or the user last set
// them (unknown until then: the port does not say). A click on the RTS or
// the DTR lamp switches its line.
//
// Threads: the user-interface thread.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "channel/notices.h"
#include "port/dcb.h"

class QLabel;
class QStatusBar;

namespace trelvani {

// What the program knows of its port.
struct PortIndicators {
  std::string portName;
  PortState state = PortState::kClosed;
  Dcb lineSettings{};       // as last given to the open port
  bool cts = false;         // as the port last reported it
  std::optional<bool> rts;  // as the script or the user last set it; unknown after an open
  bool dsr = false;         // as the port last reported them
  bool dcd = false;
  bool ri = false;
  std::optional<bool> dtr;  // as the script or the user last set it; unknown after an open
};

// "115200 8N1": the baud rate, the data bits, the parity's letter (N, O, E,
// M, S) and the stop bits (1, 1.5, 2).
QString LineSettingsText(const Dcb& dcb);
// "COM1: オープン", "COM1: クローズ", "COM1: 接続中", "COM1: 切断".
QString PortStateText(const PortIndicators& port);

class CPortStatusFields {
 public:
  // Adds the fields at the right of `bar`, which owns them; a click on the
  // RTS lamp calls `rtsClicked`, one on the DTR lamp `dtrClicked`.
  CPortStatusFields(QStatusBar& bar, std::function<void()> rtsClicked, std::function<void()> dtrClicked);

  void Show(const PortIndicators& port);

  QLabel* PortField() const { return port_; }
  QLabel* LineSettingsField() const { return lineSettings_; }
  QLabel* CtsLamp() const { return cts_; }
  QLabel* RtsLamp() const { return rts_; }
  QLabel* DsrLamp() const { return dsr_; }
  QLabel* DtrLamp() const { return dtr_; }
  QLabel* DcdLamp() const { return dcd_; }
  QLabel* RiLamp() const { return ri_; }

 private:
  QLabel* port_;
  QLabel* lineSettings_;
  QLabel* cts_;
  QLabel* rts_;
  QLabel* dsr_;
  QLabel* dtr_;
  QLabel* dcd_;
  QLabel* ri_;
};

}  // namespace trelvani
