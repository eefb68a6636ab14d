// The paths the camera source agrees to open: only the names the application gives its mailboxes.
#include <gtest/gtest.h>

#include "camera/mailbox_name.h"

namespace vl::camera {
namespace {

struct NameCase {
  const wchar_t* path;
  bool accepted;
};

TEST(MailboxName, Table) {
  const NameCase cases[] = {
      {L"C:\\Users\\me\\AppData\\Local\\Vistrel\\camera-64D784CC-49D0-4F95-81EB-34952D1C2A01.frames", true},
      {L"Z:/tmp/camera-00000000-0000-0000-0000-000000000000.frames", true},
      {L"camera-BA973720-F5A4-4A28-BA72-0475957E8F10.frames", false},  // relative
      {L"\\\\.\\pipe\\camera-BA973720-F5A4-4A28-BA72-0475957E8F10.frames", false},
      {L"\\\\?\\C:\\x\\camera-BA973720-F5A4-4A28-BA72-0475957E8F10.frames", false},
      {L"\\\\server\\share\\camera-BA973720-F5A4-4A28-BA72-0475957E8F10.frames", false},
      {L"//server/share/camera-BA973720-F5A4-4A28-BA72-0475957E8F10.frames", false},
      {L"C:camera-BA973720-F5A4-4A28-BA72-0475957E8F10.frames", false},
      {L"C:\\x\\notes.bin", false},
      {L"\\\\.\\pipe\\vistrel", false},
      {L"", false},
      {L"C:\\x\\", false},
      {L"C:\\x\\camera-64d784cc-49d0-4f95-81eb-34952d1c2a01.frames", false},  // lower case
      {L"C:\\x\\camera-64D784CC-49D0-4F95-81eb-34952D1C2A01.frames", false},
      {L"C:\\x\\camera-{64D784CC-49D0-4F95-81EB-34952D1C2A01}.frames", false},
      {L"C:\\x\\camera-64D784CC49D04F9581EB34952D1C2A01.frames", false},
      {L"C:\\x\\camera-64D784CC-49D0-4F95-81EB-34952D1C2A0.frames", false},
      {L"C:\\x\\camera-64D784CC-49D0-4F95-81EB-34952D1C2A011.frames", false},
      {L"C:\\x\\camera-64D784CC-49D0-4F95-81EB-34952D1C2A0G.frames", false},
      {L"C:\\x\\camera-64D784CC-49D0-4F95-81EB--4952D1C2A01.frames", false},
      {L"C:\\x\\camera-64D784CC-49D04-F95-81EB-34952D1C2A01.frames", false},
      {L"C:\\x\\Camera-64D784CC-49D0-4F95-81EB-34952D1C2A01.frames", false},
      {L"C:\\x\\camera-64D784CC-49D0-4F95-81EB-34952D1C2A01.FRAMES", false},
      {L"C:\\x\\camera-64D784CC-49D0-4F95-81EB-34952D1C2A01.frames:pictures", false},
      {L"C:\\x\\camera-64D784CC-49D0-4F95-81EB-34952D1C2A01.frames.", false},
      {L"C:\\x\\camera-64D784CC-49D0-4F95-81EB-34952D1C2A01.frames\\", false},
      {L"C:\\x\\notes.bin:camera-64D784CC-49D0-4F95-81EB-34952D1C2A01.frames", false},
      {L"C:\\x\\xcamera-64D784CC-49D0-4F95-81EB-34952D1C2A01.frames", false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(isMailboxPath(c.path), c.accepted) << c.path;
  }
}

}  // namespace
}  // namespace vl::camera
