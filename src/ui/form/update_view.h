// IFUpdateView: bringing one group of the view's controls up to date. The
// group codes are UPDATE_ALL to UPDATE_STATUS (channel/notices.h); any other
// code refreshes nothing. The view implements it; the main frame forwards it
// to the view.
#pragma once

#include "channel/notices.h"

namespace trelvani {

class IFUpdateView {
 public:
  virtual ~IFUpdateView() = default;
  // User-interface thread: refreshes the controls of `group`.
  virtual void UpdateView(int group) = 0;
};

}  // namespace trelvani
