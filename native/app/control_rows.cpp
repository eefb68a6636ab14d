/*
 * Describes the window's controls and the settings panel as plain data, so that sizes and places
 * are settled before a control exists. The panel is written from top to bottom, and the order of
 * the builder calls is the order on screen. Each row keeps the index of its section, and each
 * section keeps the span of content it covers, which is what the collapsing arithmetic needs
 * later. Closing the builder comes last, because the content height is taken from the last row
 * added.
 */
#include "native/app/control_rows.h"

#include <utility>

#include "native/app/control_id.h"

namespace vl {
namespace {

// The panel's y cursor: each row is placed at it and advances it; a header opens a section
// that the following rows join until it is closed.
class PanelBuilder {
 public:
  // The height is the control's own, and the advance is the distance to the top of the next row.
  // The difference is the gap below: a check box with 24 and 34 leaves 10 units.
  void row(RowKind kind, int control, std::wstring text, int height, int advance) {
    add(kind, control, std::move(text), height, advance);
  }
  void label(std::wstring text, int advance) { add(RowKind::Label, 0, std::move(text), 18, advance); }
  // Nothing here measures the text, so the caller picks the height. The hints below use multiples
  // of a label's 18 units, such as 54 for three lines; a longer text needs a larger number by
  // hand.
  void hint(std::wstring text, int height) { add(RowKind::Hint, 0, std::move(text), height, height + 12); }
  void checkBox(int control, std::wstring text) { row(RowKind::CheckBox, control, std::move(text), 24, 34); }
  void dropList(int control) { row(RowKind::DropList, control, L"", 28, 40); }
  void button(int control, std::wstring text) { row(RowKind::PushButton, control, std::move(text), 32, 44); }

  // Does not close a section that is still open. Without endSection before it, the earlier section
  // would keep its bottom equal to its top and count as zero height when collapsed.
  void header(int control, std::wstring label) {
    current_ = -1;
    // Section -1 keeps the header out of the section it opens, so that it stays reachable when the
    // section is collapsed. At x 16 and 300 wide it reaches 4 units beyond the other rows on both
    // sides.
    plan_.rows.push_back({RowKind::Header, control, headerText(label), 16, y_, 300, 34, -1});
    y_ += 42;
    // The top is read after the cursor has moved past the header, so collapsing never takes out
    // the header's own space: a header at 302 gives a top of 344. The label is moved only here,
    // after headerText has read it.
    plan_.sections.push_back({control, y_, y_, std::move(label), false});
    current_ = static_cast<int>(plan_.sections.size()) - 1;
  }

  // Needs a section opened before it, as back() on an empty vector is undefined. The bottom
  // includes the last row's advance, so it equals the y of the next header: the three buttons of
  // the captures section span 3 * 44 = 132 units.
  void endSection() {
    plan_.sections.back().bottom = y_;
    current_ = -1;
  }

  // Called once, after at least one row, since it reads the last row and then empties the builder.
  // With a 32-unit button as the last row, 56 leaves a margin of 24 below it.
  PanelPlan finish() {
    plan_.contentHeight = plan_.rows.back().y + 56;
    // A member is not moved implicitly on return; without std::move the whole plan would be
    // copied.
    return std::move(plan_);
  }

 private:
  void add(RowKind kind, int controlId, std::wstring text, int height, int advance) {
    plan_.rows.push_back({kind, controlId, std::move(text), 20, y_, 292, height, current_});
    y_ += advance;
  }

  PanelPlan plan_;
  int y_ = 20;
  int current_ = -1;
};

}  // namespace

std::wstring headerText(const std::wstring& label) { return L"▸ " + label; }

std::vector<ControlRow> windowControlRows() {
  return {
      {RowKind::OwnerButton, ControlId::Record, L"Record", 0, 0, 156, 36, -1},
      {RowKind::OwnerButton, ControlId::Screenshot, L"Screenshot", 0, 0, 140, 36, -1},
      {RowKind::PushButton, ControlId::FullScreen, L"Full Screen", 0, 0, 112, 36, -1},
      {RowKind::PushButton, ControlId::ShowSettings, L"Settings", 0, 0, 100, 32, -1},
      {RowKind::ComboList, ControlId::Connection, L"", 0, 0, 155, 30, -1},
      {RowKind::Edit, ControlId::Address, L"", 0, 0, 240, 30, -1},
      {RowKind::OwnerButton, ControlId::Stream, L"Stream", 0, 0, 116, 36, -1},
  };
}

// The rows before the first header are in no section and stay in view. Their advances add up from
// the cursor's start at 20: label 30, check box 34, hint 84, check box 34, hint 66, check box 34,
// which puts the audio header at 302.
PanelPlan planPanel(bool withCamera, const std::wstring& versionLabel) {
  PanelBuilder b;
  b.label(L"Recording settings", 30);
  b.checkBox(ControlId::RecordingOnly, L"Recording only");
  b.hint(L"Record on the headset without streaming a preview. Connect, press Record, then stop to "
         L"download the original. Screenshots need a live preview.", 72);
  b.checkBox(ControlId::RecordOnHeadset, L"Record on headset");
  b.hint(L"Save the original on your headset, then download it securely. Turn this off to record "
         L"the received stream.", 54);
  b.checkBox(ControlId::RecordAudio, L"Record audio");

  b.header(ControlId::AudioSection, L"Audio settings");
  b.label(L"Audio quality", 22);
  b.dropList(ControlId::AudioQuality);
  b.checkBox(ControlId::GameAudio, L"Game audio");
  b.checkBox(ControlId::Microphone, L"Headset microphone");
  b.label(L"Game / microphone mix", 30);
  b.row(RowKind::Slider, ControlId::Mix, L"Game and microphone mix", 28, 40);
  b.hint(L"Uses your headset’s audio and microphone. With one source enabled, it records at full "
         L"volume. Live preview stays silent; audio is saved in recordings.", 72);
  b.endSection();

  b.header(ControlId::VideoSection, L"Video settings");
  b.label(L"Resolution", 22);
  b.dropList(ControlId::Resolution);
  b.hint(L"Native keeps headset detail. 720p and 480p reduce bandwidth and recording size, "
         L"preserving the aspect ratio.", 54);
  b.label(L"Frame rate", 22);
  b.dropList(ControlId::FrameRate);
  b.hint(L"Higher frame rates look smoother but use more bandwidth and headset power.", 36);
  b.label(L"Encoder preset", 22);
  b.dropList(ControlId::Preset);
  b.hint(L"Ultrafast minimizes encoding work. Slower presets compress better but can add latency "
         L"or dropped frames.", 54);
  b.row(RowKind::CrfLabel, 0, L"", 18, 22);
  b.row(RowKind::Slider, ControlId::Crf, L"Quality (CRF)", 28, 40);
  b.hint(L"Lower CRF means more detail and more stream bandwidth; higher means a smaller stream. "
         L"23 is the default.", 54);
  b.hint(L"Applies to the live stream and recordings. Settings are remembered. End the stream "
         L"before changing them.", 54);
  // These rows come before endSection, so they lengthen the video section and collapse with it.
  // Without them the panel has no control with the VirtualWebcam id.
  if (withCamera) {
    b.checkBox(ControlId::VirtualWebcam, L"Surface Virtual Webcam");
    b.hint(L"Experimental · Share video with Discord or the web. Off on launch.", 36);
  }
  b.endSection();

  b.header(ControlId::RtmpSection, L"Advanced · RTMP (experimental)");
  b.label(L"RTMP address + stream key", 30);
  b.row(RowKind::PasswordEdit, ControlId::RtmpTarget, L"", 28, 40);
  b.label(L"Video bitrate (kbps)", 30);
  b.row(RowKind::NumberEdit, ControlId::RtmpBitrate, L"4000", 28, 40);
  b.hint(L"Optional. Sent directly from the headset when you press Stream. The address is kept "
         L"only for this app session. Clear it to stop publishing on the next connection.", 72);
  b.hint(L"Uses H.264, FLV, 2-second keyframes, and 48 kHz stereo AAC. Bitrate replaces CRF; "
         L"disabled audio sends silence.", 54);
  b.hint(L"Starting or stopping a headset recording briefly reconnects RTMP. Use local recording "
         L"for uninterrupted broadcasts.", 54);
  b.endSection();

  b.header(ControlId::ConnectionSection, L"Connection settings");
  b.label(L"SSH username", 30);
  b.row(RowKind::Edit, ControlId::User, L"", 28, 40);
  b.label(L"Video UDP port", 30);
  b.row(RowKind::NumberEdit, ControlId::VideoPort, L"", 28, 40);
  b.hint(L"Steam Frame uses steamos by default. Standard SSH keys and your SSH agent are "
         L"supported. Passwords are never saved.", 54);
  b.button(ControlId::TrustPc, L"Trust this PC…");
  b.endSection();

  b.header(ControlId::CapturesSection, L"Recordings and captures");
  b.button(ControlId::HeadsetCaptures, L"Headset Captures…");
  b.button(ControlId::ShowLastCapture, L"Show Last Capture in Explorer");
  b.button(ControlId::PlaySample, L"Play Sample Video");
  b.endSection();

  b.header(ControlId::AppearanceSection, L"Appearance and updates");
  b.label(L"Appearance", 22);
  b.dropList(ControlId::Appearance);
  b.label(versionLabel, 30);
  b.button(ControlId::CheckUpdates, L"Check for Updates…");
  b.checkBox(ControlId::AutoUpdates, L"Automatically check for updates");
  b.endSection();

  // With the last section closed, both buttons get section -1 and stay visible when everything is
  // collapsed. A row added after them becomes the one that the content height is measured from.
  b.button(ControlId::InstallApp, L"Install App on Steam Frame");
  b.button(ControlId::SetupGuide, L"Setup Guide");
  return b.finish();
}

}  // namespace vl
