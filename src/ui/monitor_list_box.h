// The Log monitor's list over a Qt list widget. The monitor writes its lines
// here as fast as bytes arrive; the widget is brought up to date only by
// Publish(), which the view's monitor refresh calls, at most about 60 times a
// second at full receive rate. So a flood of received bytes costs a list in
// memory per byte and the widget one update per frame, not one per byte.
//
// Threads: the user-interface thread.
#pragma once

#include <QFont>
#include <climits>

#include "recording/monitor_list.h"

class QListWidget;

namespace trelvani {

class CMonitorListBox final : public IFMonitorList {
 public:
  // Feeds `widget` (not owned; it must outlive this list).
  explicit CMonitorListBox(QListWidget& widget) : widget_(widget) {}

  int Count() const override { return lines_.Count(); }
  void Add(std::string_view text) override;
  void Replace(int index, std::string_view text) override;
  void Delete(int index) override;
  void Reset() override;
  void Select(int index) override;
  std::string Text(int index) const override { return lines_.Text(index); }
  // A fixed-pitch font at the size of the widget's own font.
  void UseFixedPitchFont() override;
  void UseOwnFont() override;

  // Makes the widget show the lines and the selection as they are now, then
  // scrolls the selected line into view. Does nothing when nothing changed.
  void Publish();

 private:
  void MarkChangedFrom(int index);

  QListWidget& widget_;
  InMemoryMonitorList lines_;
  QFont ownFont_;
  bool fixedPitch_ = false;

  // What changed since the last Publish.
  bool changed_ = false;
  bool refill_ = false;        // the widget is to be emptied and filled anew
  int deletedAtTop_ = 0;       // lines deleted from the top
  int changedFrom_ = INT_MAX;  // lines from this index on (now) may differ from the widget's
};

}  // namespace trelvani
