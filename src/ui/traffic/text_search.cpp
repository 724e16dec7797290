/*
 * Finds the next or previous match in two kinds of source: numbered traffic lines, and monitor
 * rows given as displayed text. Both public functions search from the starting place to the end in
 * the chosen direction, then go round once, up to and including that place, so a sole match is
 * found again. Text is matched within one line or row. Bytes are matched across lines or rows of
 * one direction: in traffic by searching the raw bytes and rejecting matches that cross a change,
 * in the monitor by parsing the rows back into bytes and joining them.
 */
#include "ui/traffic/text_search.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "recording/log_monitor.h"

namespace trelvani {
namespace {

std::string_view ViewOf(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The text's place in `line` at or after `from` (at or before, backwards;
// -1 the end), or -1.
qsizetype FindInLine(const QString& line, const SearchQuery& query, qsizetype from, bool forward) {
  return forward ? line.indexOf(query.text, from, query.cs) : line.lastIndexOf(query.text, from, query.cs);
}

// `from` applies to the first line only; later lines are searched whole. `stop` is one past the
// last line searched going forward, but is itself searched going backward.
std::optional<TrafficMatch> TextInTraffic(const TrafficTextLines& lines, const SearchQuery& query, std::uint64_t line,
                                          qsizetype from, std::uint64_t stop, bool forward) {
  for (std::uint64_t number = line; forward ? number < stop : number + 1 > stop; forward ? ++number : --number) {
    const QString content = CTrafficTextView::LineContent(lines.Line(number));
    const qsizetype at = FindInLine(content, query, number == line ? from : (forward ? 0 : -1), forward);
    if (at >= 0) return TrafficMatch{number, number, static_cast<int>(at), static_cast<int>(query.text.size()), false};
    if (number == 0 && !forward) break;
  }
  return std::nullopt;
}

// A byte match counts only within one direction's lines.
std::optional<TrafficMatch> ByteMatchAt(const TrafficTextLines& lines, std::uint64_t position, std::size_t length) {
  const std::uint64_t first = lines.LineOfByte(position);
  // The line of the last byte matched, not of the byte after it, which may belong to the other
  // direction. `length` must be at least 1; BytesInTraffic turns away empty needles.
  const std::uint64_t last = lines.LineOfByte(position + length - 1);
  for (std::uint64_t number = first + 1; number <= last; ++number) {
    if (lines.Line(number).direction != lines.Line(first).direction) return std::nullopt;
  }
  // The start counts bytes from the beginning of the first line, whereas a text match counts
  // characters within its line.
  return TrafficMatch{first, last, static_cast<int>(position - lines.BytePosition(first)), static_cast<int>(length),
                      true};
}

// Bytes in [from, to) of the traffic kept, the first (or last) match that
// stays within one direction.
std::optional<TrafficMatch> BytesInTraffic(const TrafficTextLines& lines, std::string_view needle, std::uint64_t from,
                                           std::uint64_t to, bool forward) {
  // `to <= from` is tested first, since the unsigned difference would wrap.
  if (needle.empty() || to <= from || to - from < needle.size()) return std::nullopt;
  const std::string_view hay = lines.Bytes(from, to);
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  if (forward) {
    for (auto at = hay.begin(); at != hay.end();) {
      const auto found = std::search(at, hay.end(), searcher);
      if (found == hay.end()) break;
      const std::uint64_t position = from + static_cast<std::uint64_t>(found - hay.begin());
      if (auto match = ByteMatchAt(lines, position, needle.size())) return match;
      // Goes on by one byte, not by the needle's length, because a valid match can overlap a
      // rejected one. For AA AA in AA AA AA with a change of direction after the first byte, the
      // match at 0 is rejected and the one at 1 is returned.
      at = found + 1;
    }
    return std::nullopt;
  }
  for (std::size_t end = hay.size(); end >= needle.size();) {
    const std::size_t found = hay.substr(0, end).rfind(needle);
    if (found == std::string_view::npos) break;
    if (auto match = ByteMatchAt(lines, from + found, needle.size())) return match;
    // Leaves out this match's last byte, so the next one must start earlier: two bytes found at 5
    // make the end 6, and the latest start left is 4.
    end = found + needle.size() - 1;
  }
  return std::nullopt;
}

struct MonitorRow {
  QChar direction;
  QByteArray bytes;
};

// A row's direction and bytes: the row ends with the monitor's 67
// characters, after the time when it has one.
MonitorRow ParseMonitorRow(const QString& row) {
  // A row of 79 characters has its direction at 12. A row shorter than 67 makes this negative and
  // yields a null direction and no bytes.
  const qsizetype start = row.size() - static_cast<qsizetype>(CLogMonitor::kLineLength);
  MonitorRow parsed{start >= 0 ? row[start] : QChar(), {}};
  for (std::size_t k = 0; start >= 0 && k < CLogMonitor::kBytesPerLine; ++k) {
    bool ok = false;
    // The pairs stand 3, 6, 9 and so on characters after the direction. The first one that is not
    // a hexadecimal number, such as the blanks of a partly filled row, ends the bytes.
    const int value = row.mid(start + 3 + 3 * static_cast<qsizetype>(k), 2).toInt(&ok, 16);
    if (!ok) break;
    parsed.bytes += static_cast<char>(value);
  }
  return parsed;
}

// The bytes of the rows of one direction from `row` on, as far as `needed`.
std::optional<MonitorMatch> BytesInMonitorRow(const std::vector<MonitorRow>& rows, int row, std::string_view needle,
                                              int from, bool forward) {
  QByteArray run = rows[static_cast<std::size_t>(row)].bytes;
  int lastRow = row;
  // Gathers enough for a match starting at the row's last byte. With 8 bytes in the row and a
  // needle of 3 it stops at 11 or more, while a start at 7 needs 10.
  while (run.size() < static_cast<qsizetype>(needle.size()) + rows[static_cast<std::size_t>(row)].bytes.size() &&
         lastRow + 1 < static_cast<int>(rows.size()) &&
         rows[static_cast<std::size_t>(lastRow) + 1].direction == rows[static_cast<std::size_t>(row)].direction) {
    run += rows[static_cast<std::size_t>(++lastRow)].bytes;
  }
  const std::string_view hay = ViewOf(run);
  const qsizetype rowBytes = rows[static_cast<std::size_t>(row)].bytes.size();
  const qsizetype first = forward ? from : (from < 0 ? rowBytes - 1 : std::min<qsizetype>(from, rowBytes - 1));
  for (qsizetype at = first; forward ? at < rowBytes : at >= 0; forward ? ++at : --at) {
    // Near the end of the run substr comes out shorter than the needle, so a match cut off there
    // fails the comparison.
    if (hay.substr(static_cast<std::size_t>(at), needle.size()) != needle) continue;
    const auto end = at + static_cast<qsizetype>(needle.size());
    int last = row;
    // Counts on to the row holding the match's last byte: with rows of 8, a match of 4 at byte 6
    // ends at 10, so the next row is its last.
    for (qsizetype covered = rowBytes; covered < end; covered += rows[static_cast<std::size_t>(last)].bytes.size()) {
      ++last;
    }
    return MonitorMatch{row, last, static_cast<int>(at)};
  }
  return std::nullopt;
}

// `parsed` and `needle` matter only to hexadecimal queries; for text `parsed` is empty.
std::optional<MonitorMatch> MatchInMonitorRow(const QStringList& rows, const std::vector<MonitorRow>& parsed,
                                              const SearchQuery& query, std::string_view needle, int row, int from,
                                              bool forward) {
  if (!query.hex) {
    const qsizetype at = FindInLine(rows[row], query, from, forward);
    if (at < 0) return std::nullopt;
    return MonitorMatch{row, row, static_cast<int>(at)};
  }
  return BytesInMonitorRow(parsed, row, needle, from, forward);
}

}  // namespace

Found<TrafficMatch> FindInTraffic(const TrafficTextLines& lines, const SearchQuery& query, const QByteArray& bytes,
                                  const SearchStart& start, bool forward) {
  if (lines.Count() == 0 || (query.hex ? bytes.isEmpty() : query.text.isEmpty())) return {};
  const std::uint64_t first = lines.FirstNumber();
  const std::uint64_t last = lines.EndNumber() - 1;
  // A start whose line is no longer among those kept moves to the nearest one that is.
  const std::uint64_t line = std::clamp(start.match ? start.match->line : start.line, first, last);
  if (query.hex) {
    const std::uint64_t begin = lines.BytePosition(first);
    const std::uint64_t end = lines.BytePosition(lines.EndNumber());
    std::uint64_t at = lines.BytePosition(line);
    // Forward, the search resumes one byte after the match's start, so overlapping matches are
    // found too.
    if (start.match) at += static_cast<std::uint64_t>(start.match->start) + (forward ? 1 : 0);
    const std::string_view needle = ViewOf(bytes);
    // Backwards, a match must start before the place: it may end after it.
    const std::uint64_t backEnd = std::min(end, at + needle.size() - 1);
    // With the last match at byte 10 and a needle of 3, backEnd is 12 and the latest start is 9.
    if (auto match = forward ? BytesInTraffic(lines, needle, at, end, true)
                             : BytesInTraffic(lines, needle, begin, backEnd, false)) {
      return {match, false};
    }
    // Covers the starts the first pass left out. `wrapped` is true here even when nothing is
    // found, so callers must test `match` first.
    return {forward ? BytesInTraffic(lines, needle, begin, std::min(end, at + needle.size() - 1), true)
                    : BytesInTraffic(lines, needle, at, end, false),
            true};
  }
  const qsizetype from = start.match ? start.match->start + (forward ? 1 : -1) : (forward ? 0 : -1);
  // Going backward from a match at column 0 gives -1, which lastIndexOf would take as the end of
  // the line, so that case begins on the line before.
  if (from >= 0 || forward || !start.match) {
    if (auto match = TextInTraffic(lines, query, line, from, forward ? last + 1 : first, forward))
      return {match, false};
  } else if (line > first) {
    if (auto match = TextInTraffic(lines, query, line - 1, -1, first, false)) return {match, false};
  }
  // Round the end to the other end, as far as the place the search began.
  return {forward ? TextInTraffic(lines, query, first, 0, line + 1, true)
                  : TextInTraffic(lines, query, last, -1, line, false),
          true};
}

Found<MonitorMatch> FindInMonitor(const QStringList& rows, const SearchQuery& query, const QByteArray& bytes,
                                  const std::optional<MonitorMatch>& from, bool forward) {
  if (rows.isEmpty() || (query.hex ? bytes.isEmpty() : query.text.isEmpty())) return {};
  std::vector<MonitorRow> parsed;
  if (query.hex) {
    for (const QString& row : rows) parsed.push_back(ParseMonitorRow(row));
  }
  const std::string_view needle = ViewOf(bytes);
  const int count = static_cast<int>(rows.size());
  const int row = from ? std::clamp(from->row, 0, count - 1) : (forward ? 0 : count - 1);
  const int step = forward ? 1 : -1;
  // The rows from the place the search began, round to it again.
  for (int visited = 0; visited <= count; ++visited) {
    // In C++ the remainder of a negative number is negative: from row 0 of 4, one step back gives
    // -1, and adding the count makes it 3.
    const int current = ((row + step * visited) % count + count) % count;
    // Within the row the search began in, after (before) the match; else all of it.
    int within = forward ? 0 : -1;
    if (visited == 0 && from) {
      within = from->start + step;
      // Nothing lies before a match at 0, and -1 would mean the row's end.
      if (within < 0) continue;
    }
    const bool wrapped = forward ? current < row || (visited == count) : current > row || (visited == count);
    if (auto match = MatchInMonitorRow(rows, parsed, query, needle, current, within, forward)) {
      return {match, wrapped};
    }
  }
  return {};
}

}  // namespace trelvani
