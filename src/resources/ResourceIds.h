#pragma once
// Picture resources of the task window, looked up by id (zcres::GetPicture).
namespace zcres {

// Step button pictures: kStepPictureBase + 10 * step (step 0 Summary ... 6 Document) plus
// one of the offsets below. Only Benchmark Before (2), Execute (3) and Benchmark After (4) have
// the to-do set; their selected picture is shared by both sets.
constexpr int kStepPictureBase = 4600;
constexpr int kPicNormal = 0;
constexpr int kPicSelected = 1;
constexpr int kPicHover = 2;
constexpr int kPicDisabled = 3;
constexpr int kPicTodoNormal = 4;
constexpr int kPicTodoHover = 5;
constexpr int kPicTodoDisabled = 6;

constexpr int StepPicture(int step, int kind) { return kStepPictureBase + 10 * step + kind; }

constexpr int kPicArrow = 4680;            // white chevron pointing right on grey, 20 x 22
constexpr int kPicButtonRowBackground = 4681;
constexpr int kPicCollapseExpanded = 4682; // blue triangle pointing up, 11 x 16
constexpr int kPicCollapseCollapsed = 4683; // pointing down

constexpr int kStepPictureWidth = 114;
constexpr int kStepPictureHeight = 42;

} // namespace zcres
