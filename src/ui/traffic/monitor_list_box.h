// The Log monitor's list over a Qt list widget. The monitor writes its lines
// here as fast as bytes arrive; the widget is brought up to date only by
// Publish(), which the view's monitor refresh calls, at most about 60 times a
// second at full receive rate. So a flood of received bytes costs a list in
// memory per byte and the widget one update per frame, not one per byte.
//
// While the user has scrolled up to read (CMonitorListView), Publish leaves
// the widget's rows and selection as they are and only tells it how many
// lines went by; the changes are shown together once it follows again.
// Otherwise it shows the newest line.
//
// The characters of a line are Latin-1 text, except that the bytes the
// monitor prints as Shift-JIS half-width katakana (0xA1-0xDF, only when its
// code page is Japanese) are shown as those katakana.
//
// Threads: the user-interface thread.
#pragma once

#include <QFont>
#include <QString>
#include <climits>
#include <cstdint>
#include <string_view>

#include "recording/monitor_list.h"

namespace trelvani {

class CMonitorListView;

// A monitor line as the list shows it.
QString MonitorRowText(std::string_view line);

class CMonitorListBox final : public IFMonitorList {
 public:
  // Feeds `widget` (not owned; it must outlive this list).
  explicit CMonitorListBox(CMonitorListView& widget) : widget_(widget) {}

  int Count() const override { return lines_.Count(); }
  void Add(std::string_view text) override;
  void Replace(int index, std::string_view text) override;
  void Delete(int index) override;
  void Reset() override;
  void Select(int index) override;
  std::string Text(int index) const override { return lines_.Text(index); }
  // A fixed-pitch font at the size of the widget's own font.
  void UseFixedPitchFont() override;
  // The fixed-pitch font the list takes for its own font `own`, at its size.
  static QFont FixedPitchFont(const QFont& own);
  void UseOwnFont() override;

  // Makes the widget show the lines as they are now and, while it follows
  // the traffic, the selection, scrolled into view. Does nothing when
  // nothing changed; while the widget is paused, only counts the lines that
  // went by, unless the list was emptied (Clear).
  void Publish();

 private:
  void MarkChangedFrom(int index);

  CMonitorListView& widget_;
  InMemoryMonitorList lines_;
  QFont ownFont_;
  bool fixedPitch_ = false;

  std::uint64_t added_ = 0;       // lines ever added
  std::uint64_t addedShown_ = 0;  // added_ when the widget was last brought up to date
  bool publishing_ = false;       // the widget's signals may call Publish again meanwhile

  // What changed since the widget was last brought up to date.
  bool changed_ = false;
  bool refill_ = false;        // the widget is to be emptied and filled anew
  int deletedAtTop_ = 0;       // lines deleted from the top
  int changedFrom_ = INT_MAX;  // lines from this index on (now) may differ from the widget's
};

}  // namespace trelvani
