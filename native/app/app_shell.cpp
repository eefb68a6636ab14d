// The taskbar button, the window icons and the jump list follow the application's state.
#include "native/app/app.h"

#include <propkey.h>
#include <propvarutil.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "native/app/badge_icon.h"
#include "native/app/shell_state.h"

using Microsoft::WRL::ComPtr;

namespace vl {

namespace {

// The running executable: the launcher, which forwards "--action" to this window.
std::wstring programPath() {
  // Failure returns 0 and a truncated path returns the full buffer size; both give an empty string
  // instead of a partial path.
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return std::wstring(buffer.data(), n < buffer.size() ? n : 0);
}

// Adds one task to the collection being built; a link without a property store has no title
// and is left out.
void addJumpListTask(IObjectCollection* collection, const std::wstring& program, const JumpListTask& task) {
  // A failure here drops this one task, and the caller's loop goes on with the others.
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)))) {
    return;
  }
  link->SetPath(program.c_str());
  link->SetArguments((std::wstring(L"--action ") + task.verb).c_str());
  link->SetIconLocation(program.c_str(), 0);
  ComPtr<IPropertyStore> store;
  if (FAILED(link.As(&store))) {
    return;
  }
  PROPVARIANT title;
  PropVariantInit(&title);
  // The variant holds its own copy of the title, which PropVariantClear frees. Commit follows
  // SetValue so that the link carries the title when it joins the collection.
  InitPropVariantFromString(task.title, &title);
  store->SetValue(PKEY_Title, title);
  PropVariantClear(&title);
  store->Commit();
  collection->AddObject(link.Get());
}

// The slot owns its icon, so the old one is destroyed here. A window does not copy the icon given
// by WM_SETICON, so it must be handed the new one before this call. Passing null just frees the
// slot.
void replaceIcon(HICON& slot, HICON icon) {
  if (slot != nullptr) {
    DestroyIcon(slot);
  }
  slot = icon;
}

}  // namespace

// The caller owns the returned icon and must destroy it; updateShell also allows for null.
HICON App::badgeIcon(int size, bool liveDot, bool recordingDot, bool overlay) {
  return drawBadgeIcon(appIcon, size, liveDot, recordingDot, overlay);
}

// Refreshes window icons, taskbar overlay and jump list in that order, but only when the gate
// finds it due. An early return or an exception leaves shellKey unchanged.
void App::updateShell(bool frameLive) try {
  ShellFlags flags;
  flags.connected = connected;
  flags.streaming = streaming;
  flags.frameLive = frameLive;
  flags.recordingOnlyView = settings.recordingOnly && !demoMedia;
  flags.recording = recording;
  flags.busy = busy;
  flags.disconnecting = disconnecting;
  flags.closingOrUpdating = closing || updating;
  const int key = shellStateKey(flags);
  const std::uint64_t now = GetTickCount64();
  if (!shellRefreshDue(key, shellKey, now, shellRetryTick)) {
    return;
  }
  // Set before the work, so that a failed attempt has its next try timed from here. Reaching the
  // end resets it to 0.
  shellRetryTick = now + kShellRetryMs;
  const bool live = shellShowsLiveDot(key);
  const bool recordingDot = shellShowsRecordingDot(key);

  if (live || recordingDot) {
    HICON big = badgeIcon(GetSystemMetricsForDpi(SM_CXICON, dpi), live, recordingDot, false);
    HICON small = badgeIcon(GetSystemMetricsForDpi(SM_CXSMICON, dpi), live, recordingDot, false);
    // The two icons are exchanged together or not at all. If either is null, the other is
    // destroyed and the window keeps the pair it had.
    if (big != nullptr && small != nullptr) {
      SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
      SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
      replaceIcon(badgeIconBig, big);
      replaceIcon(badgeIconSmall, small);
    } else {
      replaceIcon(big, nullptr);
      replaceIcon(small, nullptr);
    }
  } else {
    // The plain icon goes back to the window first, since the badge icons destroyed next may still
    // be in use there.
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(appIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(appIcon));
    replaceIcon(badgeIconBig, nullptr);
    replaceIcon(badgeIconSmall, nullptr);
  }

  // Taskbar calls work only once the window's button exists. The interface is created on first
  // need, kept in taskbar for later calls and released by the App destructor.
  if (taskbarButtonCreated) {
    if (taskbar == nullptr) {
      ITaskbarList3* created = nullptr;
      if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&created)))) {
        if (SUCCEEDED(created->HrInit())) {
          taskbar = created;
        } else {
          created->Release();
        }
      }
    }
    if (taskbar != nullptr) {
      // A null overlay removes the one shown. The taskbar keeps its own copy, so the icon can be
      // destroyed straight after the call.
      HICON overlay = live || recordingDot ? badgeIcon(kOverlayIconSize, live, recordingDot, true) : nullptr;
      taskbar->SetOverlayIcon(window, overlay, overlayDescription(key));
      replaceIcon(overlay, nullptr);
    }
  }

  ComPtr<ICustomDestinationList> list;
  if (FAILED(CoCreateInstance(CLSID_DestinationList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&list)))) {
    return;
  }
  list->SetAppID(kAppUserModelId);
  UINT slots = 0;
  ComPtr<IObjectArray> removed;
  // From here the list is under construction, and the failure paths below end it with AbortList.
  if (FAILED(list->BeginList(&slots, IID_PPV_ARGS(&removed)))) {
    return;
  }
  ComPtr<IObjectCollection> collection;
  if (FAILED(CoCreateInstance(CLSID_EnumerableObjectCollection, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&collection)))) {
    list->AbortList();
    return;
  }
  const std::wstring program = programPath();
  for (const JumpListTask& task : jumpListTasks(key)) {
    addJumpListTask(collection.Get(), program, task);
  }
  // A collection that is not an object array would hand AddUserTasks a null list.
  ComPtr<IObjectArray> tasks;
  if (FAILED(collection.As(&tasks)) || FAILED(list->AddUserTasks(tasks.Get())) || FAILED(list->CommitList())) {
    list->AbortList();
    return;
  }
  // Stored only after the jump list was committed, so a failure there does not count as this state
  // being shown.
  shellKey = key;
  shellRetryTick = 0;
} catch (...) {
  // Out of memory while building texts: the key stays unstored and the gate retries later.
}

}  // namespace vl
