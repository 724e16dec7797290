/*
 * Applies 20,000 random operations to the in-memory monitor list and to a plain vector with a
 * selected index, and requires both to agree. Count and selection are compared after each step,
 * the whole contents every 100 steps and at the end. The generator has a fixed seed, so a failing
 * step number comes up again on the next run.
 */
#include "recording/monitor_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace trelvani {
namespace {

std::vector<std::string> Items(const InMemoryMonitorList& list) {
  std::vector<std::string> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list.Text(i));
  return items;
}

// The list stores its items in one text; whatever mix of operations comes, it
// must hold what a plain vector holds, in the same order.
TEST(InMemoryMonitorListTest, BehavesLikeAPlainListThroughEveryOperation) {
  std::mt19937 random(7);
  InMemoryMonitorList list;
  std::vector<std::string> model;
  int modelSelected = -1;
  for (int step = 0; step < 20000; ++step) {
    const int size = static_cast<int>(model.size());
    // With 3 items this gives -1 to 3; with none it gives -1 or 0, both invalid.
    const int index = static_cast<int>(random() % static_cast<unsigned>(size + 2)) - 1;  // includes -1 and size
    const bool valid = index >= 0 && index < size;
    const std::string text = "item " + std::to_string(step);
    switch (random() % 11) {
      case 0:
      case 1:
      case 2:
        list.Add(text);
        model.push_back(text);
        break;
      case 3:
        list.Delete(0);
        if (!model.empty()) model.erase(model.begin());
        // The selection follows its item: 3 becomes 2, while deleting the selected item 0 leaves
        // none.
        modelSelected = modelSelected == 0 ? -1 : modelSelected > 0 ? modelSelected - 1 : -1;
        break;
      case 4:
        list.Delete(index);
        if (valid) {
          model.erase(model.begin() + index);
          if (modelSelected == index) {
            modelSelected = -1;
          } else if (modelSelected > index) {
            --modelSelected;
          }
        }
        break;
      case 5:
        list.Replace(index, text);
        if (valid) model[static_cast<std::size_t>(index)] = text;
        break;
      case 6:
        list.Select(index);
        // An invalid index clears the selection instead of keeping the old one.
        modelSelected = valid ? index : -1;
        break;
      case 7:
        EXPECT_EQ(list.Text(index), valid ? model[static_cast<std::size_t>(index)] : "");
        break;
      case 8: {
        // Lines of one width, one after another with their line feeds.
        const int most = static_cast<int>(random() % static_cast<unsigned>(size + 3)) - 1;
        std::string lines;
        for (unsigned i = random() % 40; i > 0; --i) {
          std::string line = std::to_string(step) + "/" + std::to_string(i);
          // The longest text, such as "19999/39", has 8 characters, so this pads and never cuts.
          line.resize(12, '.');
          lines += line + "\n";
          // At most one old line goes for each new one. With 5 items and a limit of 3 the list
          // therefore stays at 5, and with a limit of 0 an empty list still ends up holding the
          // last line.
          if (!model.empty() && static_cast<int>(model.size()) >= most) {
            model.erase(model.begin());
            modelSelected = modelSelected > 0 ? modelSelected - 1 : -1;
          }
          model.push_back(line);
        }
        list.AddLines(lines, 12, most);
        break;
      }
      default:
        // Two draws in eleven come here and one in fifty of those resets, about one step in 275,
        // which lets the list grow in between.
        if (random() % 50 == 0) {
          list.Reset();
          model.clear();
          modelSelected = -1;
        }
        break;
    }
    ASSERT_EQ(list.Count(), static_cast<int>(model.size())) << "step " << step;
    ASSERT_EQ(list.Selected(), modelSelected) << "step " << step;
    if (step % 100 == 0) {
      ASSERT_EQ(Items(list), model) << "step " << step;
    }
  }
  EXPECT_EQ(Items(list), model);
}

}  // namespace
}  // namespace trelvani
