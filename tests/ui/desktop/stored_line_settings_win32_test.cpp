// Windows: the line settings in the registry key of the settings' native
// format as CommPort\DCB, a REG_BINARY value of the DCB record's 28 bytes;
// the text form Qt wrote there in earlier versions ("@ByteArray(…)") is
// still read, and a binary value written by another program too. Each test
// has a key of its own under HKEY_CURRENT_USER\Software.
#include <gtest/gtest.h>
#include <windows.h>

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <optional>
#include <string>

#include "port/dcb.h"
#include "ui/desktop/stored_line_settings.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

class RegistryLineSettingsTest : public ::testing::Test {
 protected:
  ~RegistryLineSettingsTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, OrganizationKey().c_str()); }

  QSettings Settings() const {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, organization_, QStringLiteral("Trelvani"));
  }
  std::wstring OrganizationKey() const { return L"Software\\" + organization_.toStdWString(); }
  std::wstring CommPortKey() const { return OrganizationKey() + L"\\Trelvani\\CommPort"; }

  // CommPort\DCB's type and bytes as the registry holds them.
  struct RegistryValue {
    DWORD type = REG_NONE;
    QByteArray bytes;
  };
  RegistryValue StoredValue() const {
    RegistryValue value;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, CommPortKey().c_str(), L"DCB", RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr,
                     &size) != ERROR_SUCCESS) {
      return {};
    }
    value.bytes.resize(static_cast<qsizetype>(size));
    RegGetValueW(HKEY_CURRENT_USER, CommPortKey().c_str(), L"DCB", RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                 value.bytes.data(), &size);
    return value;
  }

  const QString organization_ = QStringLiteral("TrelvaniTest%1").arg(GetCurrentProcessId());
};

TEST_F(RegistryLineSettingsTest, TheRecordIsA28ByteBinaryValueAndTheTextFormIsStillRead) {
  EXPECT_EQ(ReadStoredDcb(Settings()), std::nullopt);

  // What an earlier version left: Qt's text form of the bytes, in UTF-16,
  // which Qt keeps as REG_BINARY too (the bytes hold zeros).
  Dcb earlier = DefaultDcb();
  earlier.BaudRate = 19200;
  Settings().setValue(QStringLiteral("CommPort/DCB"), StoredBytes(earlier));
  const char16_t qtPrefix[] = u"@ByteArray(";
  ASSERT_TRUE(StoredValue().bytes.startsWith(
      QByteArray(reinterpret_cast<const char*>(qtPrefix), sizeof qtPrefix - sizeof(char16_t))));
  EXPECT_EQ(ReadStoredDcb(Settings()), StoredBytes(earlier));

  // Written again: binary, 28 bytes, in place of the text.
  Dcb now = DefaultDcb();
  now.BaudRate = 115200;
  {
    QSettings settings = Settings();
    WriteStoredDcb(settings, StoredBytes(now));
  }
  const RegistryValue stored = StoredValue();
  EXPECT_EQ(stored.type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(stored.bytes, StoredBytes(now));
  EXPECT_EQ(stored.bytes.size(), 28);
  EXPECT_EQ(ReadStoredDcb(Settings()), StoredBytes(now));
}

TEST_F(RegistryLineSettingsTest, ABinaryValueWrittenByAnotherProgramIsRead) {
  const QByteArray record = StoredBytes(DefaultDcb());
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, CommPortKey().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegSetValueExW(key, L"DCB", 0, REG_BINARY, reinterpret_cast<const BYTE*>(record.constData()),
                 static_cast<DWORD>(record.size()));
  RegCloseKey(key);
  EXPECT_EQ(ReadStoredDcb(Settings()), record);
}

}  // namespace
}  // namespace trelvani::testing
