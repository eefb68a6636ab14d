/*
 * Checks the layout that vl::planPanel computes for the settings panel, and the order of
 * vl::windowControlRows, without creating a window. Rows are looked up by control id in a freshly
 * built plan and compared with fixed coordinates, with and without the camera rows. The positions
 * build on one another, so a new row or a changed height also shifts the expected numbers of the
 * rows below it, the section spans and the content height.
 */
#include "native/app/control_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "native/app/control_id.h"

namespace {

namespace ControlId = vl::ControlId;

// The result points into plan.rows, so the plan must outlive it. Null means that no row has the
// id. Labels share id 0, so searching for 0 would give just the first of them.
const vl::ControlRow* find(const vl::PanelPlan& plan, int control) {
  const auto it = std::find_if(plan.rows.begin(), plan.rows.end(),
                               [&](const vl::ControlRow& r) { return r.id == control; });
  return it == plan.rows.end() ? nullptr : &*it;
}

// The section is an index into plan.sections, not a section id: 0 means the one with id 400. The
// two heights agree down to Crf and differ by 82 from RtmpSection on, as in 1312 and 1230.
struct RowCase {
  int control;
  int y;          // with the camera rows
  int yNoCamera;  // without them
  int section;    // -1: none or a header
};

class PanelRows : public testing::TestWithParam<RowCase> {};

TEST_P(PanelRows, SitAtTheirContentPlaceAndSection) {
  for (bool camera : {true, false}) {
    const vl::PanelPlan plan = vl::planPanel(camera, L"Vistrel 2.2.0");
    const vl::ControlRow* row = find(plan, GetParam().control);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->y, camera ? GetParam().y : GetParam().yNoCamera) << GetParam().control;
    EXPECT_EQ(row->section, GetParam().section);
    const bool header = vl::isSectionHeader(row->id);
    // Headers stick out by 4 on both sides: they span 16 to 316, the other rows of the table 20 to
    // 312.
    EXPECT_EQ(row->x, header ? 16 : 20);
    EXPECT_EQ(row->width, header ? 300 : 292);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PanelRows,
    testing::Values(RowCase{ControlId::RecordingOnly, 50, 50, -1}, RowCase{ControlId::RecordOnHeadset, 168, 168, -1},
                    RowCase{ControlId::RecordAudio, 268, 268, -1}, RowCase{ControlId::AudioSection, 302, 302, -1},
                    RowCase{ControlId::AudioQuality, 366, 366, 0}, RowCase{ControlId::Mix, 504, 504, 0},
                    RowCase{ControlId::VideoSection, 628, 628, -1}, RowCase{ControlId::Resolution, 692, 692, 1},
                    RowCase{ControlId::Preset, 930, 930, 1}, RowCase{ControlId::Crf, 1058, 1058, 1},
                    RowCase{ControlId::RtmpSection, 1312, 1230, -1}, RowCase{ControlId::RtmpTarget, 1384, 1302, 2},
                    RowCase{ControlId::RtmpBitrate, 1454, 1372, 2}, RowCase{ControlId::User, 1782, 1700, 3},
                    RowCase{ControlId::VideoPort, 1852, 1770, 3}, RowCase{ControlId::TrustPc, 1958, 1876, 3},
                    RowCase{ControlId::HeadsetCaptures, 2044, 1962, 4}, RowCase{ControlId::PlaySample, 2132, 2050, 4},
                    RowCase{ControlId::Appearance, 2240, 2158, 5}, RowCase{ControlId::AutoUpdates, 2354, 2272, 5},
                    RowCase{ControlId::InstallApp, 2388, 2306, -1}, RowCase{ControlId::SetupGuide, 2432, 2350, -1}));

TEST(PanelPlan, SectionsSpanTheirRowsAndStartCollapsed) {
  struct Span {
    int id;
    int top;
    int bottom;
  };
  // The bottom is exclusive: VideoSection sits at 628, where section 400 ends, and belongs to no
  // section itself. A section's top lies 42 below its header, as in 302 and 344.
  const std::vector<Span> spans = {{400, 344, 628}, {401, 670, 1312}, {402, 1354, 1710},
                                   {403, 1752, 2002}, {404, 2044, 2176}, {405, 2218, 2388}};
  const vl::PanelPlan plan = vl::planPanel(true, L"Vistrel 2.2.0");
  ASSERT_EQ(plan.sections.size(), spans.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(plan.sections[i].id, spans[i].id);
    EXPECT_EQ(plan.sections[i].top, spans[i].top) << spans[i].id;
    EXPECT_EQ(plan.sections[i].bottom, spans[i].bottom) << spans[i].id;
    EXPECT_FALSE(plan.sections[i].expanded);
  }
  // The section keeps the bare label, while the header row shows it behind the arrow of the
  // collapsed state.
  EXPECT_EQ(plan.sections[2].label, L"Advanced · RTMP (experimental)");
  EXPECT_EQ(find(plan, ControlId::RtmpSection)->text, L"▸ Advanced · RTMP (experimental)");
  EXPECT_EQ(plan.contentHeight, 2488);
  EXPECT_EQ(vl::planPanel(false, L"v").contentHeight, 2406);
  EXPECT_EQ(find(vl::planPanel(false, L"v"), ControlId::VirtualWebcam), nullptr);
}

TEST(PanelPlan, LabelsHaveNoIdAndHintsTheirHeight) {
  const vl::PanelPlan plan = vl::planPanel(true, L"Vistrel 2.2.0");
  int hints = 0;
  for (const vl::ControlRow& row : plan.rows) {
    if (row.kind == vl::RowKind::Label || row.kind == vl::RowKind::Hint || row.kind == vl::RowKind::CrfLabel) {
      // Narrowing the text serves the failure message only and garbles characters beyond ASCII.
      EXPECT_EQ(row.id, 0) << std::string(row.text.begin(), row.text.end());
    }
    if (row.kind == vl::RowKind::Hint) {
      ++hints;
      EXPECT_TRUE(row.height == 36 || row.height == 54 || row.height == 72);
    }
  }
  // Keeps the height check above from passing merely because no hints were planned.
  EXPECT_EQ(hints, 13);
  // This row is found by the text handed to planPanel. Its 2280 lies between Appearance at 2240
  // and AutoUpdates at 2354.
  const auto version = std::find_if(plan.rows.begin(), plan.rows.end(),
                                    [](const vl::ControlRow& r) { return r.text == L"Vistrel 2.2.0"; });
  ASSERT_NE(version, plan.rows.end());
  EXPECT_EQ(version->y, 2280);
  EXPECT_EQ(version->section, 5);
}

TEST(WindowControls, AreCreatedInKeyboardOrder) {
  std::vector<int> ids;
  for (const vl::ControlRow& row : vl::windowControlRows()) {
    ids.push_back(row.id);
    EXPECT_TRUE(vl::isWindowControl(row.id));
  }
  // Windows by default moves the keyboard focus through sibling controls in creation order, so the
  // sequence matters and not just the set: 200 comes last although it is the lowest id.
  EXPECT_EQ(ids, (std::vector<int>{201, 202, 203, 204, 205, 206, 200}));
}

}  // namespace
