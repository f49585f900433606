// The record of what a backend shows: which cells of a screen differ from
// it, exactly or by their look.
#include "console/core/shown.hpp"

#include <gtest/gtest.h>

namespace console {
namespace {

// A cell that is not known counts as changed, so a new record gives every row its full width to
// draw, under either likeness. Forgetting brings that state back even though the screen itself
// never changed.
TEST(ShownCells, NothingIsKnownAtFirstOrAfterForgetting) {
  const Screen screen;
  for (const ShownCells::Likeness likeness : {ShownCells::Likeness::exact, ShownCells::Likeness::by_look}) {
    ShownCells shown(likeness);
    for (int row = 1; row <= rows; ++row) EXPECT_EQ(shown.changed_span(screen, row), (ShownCells::Span{1, columns}));
    // A fresh screen is uniform, so one of its cells can describe them all.
    shown.assume_all(screen.cell(1, 1));
    for (int row = 1; row <= rows; ++row) EXPECT_TRUE(shown.changed_span(screen, row).empty());
    shown.forget();
    EXPECT_TRUE(shown.changed(screen, 40, 12));
  }
}

// By look, the foreground counts only where there is a glyph to show it, while the background
// counts even for a blank.
TEST(ShownCells, BlanksLookAlikeWhateverTheirForegroundButAreNotTheSame) {
  const Cell gray_blank{' ', {light_gray, black}};
  const Cell yellow_blank{' ', {yellow, black}};
  const Cell blue_blank{' ', {yellow, blue}};
  const Cell gray_x{'x', {light_gray, black}};
  const Cell yellow_x{'x', {yellow, black}};
  ShownCells exact(ShownCells::Likeness::exact);
  ShownCells by_look(ShownCells::Likeness::by_look);
  for (ShownCells* shown : {&exact, &by_look}) shown->record(3, 4, gray_blank);
  EXPECT_FALSE(exact.shows(3, 4, yellow_blank));
  EXPECT_TRUE(by_look.shows(3, 4, yellow_blank));
  EXPECT_FALSE(by_look.shows(3, 4, blue_blank)) << "the background shows";
  // Recording again replaces the blank at the same cell, so the checks below compare against the
  // x.
  for (ShownCells* shown : {&exact, &by_look}) shown->record(3, 4, gray_x);
  EXPECT_FALSE(by_look.shows(3, 4, yellow_x)) << "a glyph shows its foreground";
  EXPECT_TRUE(exact.shows(3, 4, gray_x));
}

TEST(ShownCells, TheChangedSpanRunsFromTheFirstToTheLastChangedCell) {
  Screen screen;
  ShownCells shown;
  shown.assume_all(screen.cell(1, 1));
  screen.gotoxy(7, 2);
  // Stream writing keeps the cell's colours, so only the character differs from what is assumed.
  screen.write_stream("a");
  screen.gotoxy(30, 2);
  screen.write_stream("b");
  // A row has one span with both ends included, so the unchanged cells 8 to 29 lie inside it.
  EXPECT_EQ(shown.changed_span(screen, 2), (ShownCells::Span{7, 30}));
  EXPECT_TRUE(shown.changed_span(screen, 3).empty());
  // Recording columns 7 to 29 takes the first difference away and leaves column 30 alone as a span
  // of one cell.
  shown.record_span(screen, 2, {7, 29});
  EXPECT_EQ(shown.changed_span(screen, 2), (ShownCells::Span{30, 30}));
}

}  // namespace
}  // namespace console
