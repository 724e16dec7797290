// Whether a C library descriptor is a terminal, where a line that redraws
// itself (a progress line) is shown; one implementation per platform.
#pragma once

namespace trelvani {

bool DescriptorIsTerminal(int descriptor);

}  // namespace trelvani
