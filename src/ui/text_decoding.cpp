/*
 * Decodes bytes as UTF-8 and turns to Shift_JIS only when that reading reports an error.
 */
#include "ui/text_decoding.h"

#include <QStringDecoder>

namespace trelvani {

QString DecodeScriptText(std::string_view bytes) {
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // Stateless makes a character cut off at the end an error instead of waiting for more bytes.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(view);
  if (!utf8.hasError()) return text;
  QStringDecoder shiftJis("Shift_JIS", QStringDecoder::Flag::Stateless);
  if (!shiftJis.isValid()) return text;  // no converter: the UTF-8 reading with replacement characters
  return shiftJis.decode(view);
}

}  // namespace trelvani
