// Search in the text view's lines and in the monitor's rows: for text (in a
// line's text, with or without regard to case) or for a sequence of bytes
// written in hexadecimal ("0D 0A"), forwards or backwards from a place, on
// past the end (or the start) round to the other end once. A byte sequence
// is found across the lines of one direction too, never across a change of
// direction.
//
// Threads: the user-interface thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "ui/traffic/traffic_text_view.h"

namespace trelvani {

struct SearchQuery {
  QString text;  // the text, or with `hex` the bytes in hexadecimal
  bool hex = false;
  Qt::CaseSensitivity cs = Qt::CaseInsensitive;
};

// Where a search begins: after (forwards) or before (backwards) `match`, or
// from `line` when there is none.
struct SearchStart {
  std::optional<TrafficMatch> match;
  std::uint64_t line = 0;
};

template <typename Match>
struct Found {
  std::optional<Match> match;
  bool wrapped = false;  // found only after going round the end or the start
};

// `bytes` must be the query's bytes when it is hexadecimal (ParseHexBytes).
Found<TrafficMatch> FindInTraffic(const TrafficTextLines& lines, const SearchQuery& query, const QByteArray& bytes,
                                  const SearchStart& start, bool forward);

// Rows `row` to `lastRow` of the monitor hold the match.
struct MonitorMatch {
  int row = 0;
  int lastRow = 0;
  int start = 0;  // the first matching byte's place in `row`, or the text's
};

// Searches the monitor's `rows` (as the list shows them, with or without
// their times) from after `from` (before, backwards); from the top (the
// bottom) when it is null.
Found<MonitorMatch> FindInMonitor(const QStringList& rows, const SearchQuery& query, const QByteArray& bytes,
                                  const std::optional<MonitorMatch>& from, bool forward);

}  // namespace trelvani
