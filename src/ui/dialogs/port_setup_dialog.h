// The port settings dialog ("通信ポート設定"): the port's name in an editable
// list of the ports found, "自動再接続" (a port that goes away is waited for
// and opened again), the pauses of paced sends ("文字間ディレイ" after each
// byte, "行間ディレイ" after each line end, in milliseconds), and
// "詳細設定(&D)..." for its parameters, which
// opens the port parameters dialog of our own (baud rate, data bits,
// parity, stop bits, flow control, read from and written to the DCB record).
// Each dialog returns what was chosen, by value, or nothing when cancelled.
//
// Threads: the user-interface thread.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "link/communication.h"
#include "port/dcb.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace trelvani {

// The port's name and its parameters.
struct PortSetup {
  std::string portName;
  Dcb dcb;
  bool reconnect = false;  // "自動再接続"
  SendPacing pacing;       // "文字間ディレイ", "行間ディレイ"
};

class CDlgCommunicationPortSetup : public QDialog {
  Q_OBJECT

 public:
  // The dialog for `current`, offering `portNames` in its list.
  CDlgCommunicationPortSetup(const PortSetup& current, const std::vector<std::string>& portNames,
                             QWidget* parent = nullptr);

  // Runs the dialog over the ports this machine offers (ListSerialPorts).
  static std::optional<PortSetup> Run(QWidget* parent, const PortSetup& current);

  // The name typed or chosen, and the parameters as the details dialog left them.
  PortSetup Chosen() const { return {m_portName, m_dcb, m_reconnect, m_pacing}; }

  // Takes the list's text into m_portName, the check box into m_reconnect
  // and the pauses into m_pacing (`save`), or shows them.
  void DoDataExchange(bool save);
  // "詳細設定(&D)...": the parameters dialog for the name shown now; its
  // answer replaces m_dcb only when confirmed.
  void OnDetailSettings();

  void accept() override;

 private:
  std::string m_portName;
  Dcb m_dcb;
  bool m_reconnect;
  SendPacing m_pacing;
  QComboBox* m_cmbPortName;
  QCheckBox* m_chkReconnect;
  QSpinBox* m_spnCharDelay;
  QSpinBox* m_spnLineDelay;
};

// The port parameters dialog of the details button.
class CDlgPortParameters : public QDialog {
  Q_OBJECT

 public:
  // Shows `dcb`; a record a port would refuse (all zero, say) shows the
  // defaults a port gets when it is opened.
  CDlgPortParameters(const std::string& portName, const Dcb& dcb, QWidget* parent = nullptr);

  // `dcb` with the chosen baud rate, data bits, parity, stop bits and flow
  // control, or nothing when cancelled.
  static std::optional<Dcb> Run(QWidget* parent, const std::string& portName, const Dcb& dcb);

  // The record with the values shown now.
  Dcb Chosen() const;

 private:
  Dcb m_base;
  QComboBox* m_cmbBaudRate;
  QComboBox* m_cmbDataBits;
  QComboBox* m_cmbParity;
  QComboBox* m_cmbStopBits;
  QComboBox* m_cmbFlowControl;
};

}  // namespace trelvani
