// Test stand-in for the shell's TaskbarList, DestinationList, EnumerableObjectCollection and
// ShellLink classes, registered in the test prefix in place of Wine's. With VL_SHELL_RECORD
// set to a file, it serves its own objects, which write every call there, one line each with
// tab-separated fields; VL_SHELL_FAIL lists (comma-separated) the calls that fail with E_FAIL.
// Without VL_SHELL_RECORD every request goes to the Wine class named in the registration's
// "WineServer" value, so the prefix stays usable by every other program.
#include <windows.h>
#include <objidl.h>
#include <propidl.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "app/icon_pixels.h"

namespace {

// Counts each object built on Object, factories included; the constructor and destructor there
// keep it.
std::atomic<long> liveObjects = 0;

std::wstring env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  // For a value that does not fit, Windows returns the size it needs, which is at least 4096. Such
  // a value reads as empty, just like an unset one; 4095 characters is the longest accepted.
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

bool recording() { return !env(L"VL_SHELL_RECORD").empty(); }

bool fails(const std::wstring& call) {
  // Commas around both the list and the name make only whole names match: in "A.create,B" the name
  // "A" is not found. Blanks after a comma would count as part of the name.
  const std::wstring list = L"," + env(L"VL_SHELL_FAIL") + L",";
  return list.find(L"," + call + L",") != std::wstring::npos;
}

void record(const std::wstring& line) {
  const std::wstring path = env(L"VL_SHELL_RECORD");
  // The file is opened for appending and closed again for each line, so a test can read a line as
  // soon as the call that wrote it has returned. Binary mode keeps the line end a single line
  // feed.
  FILE* file = _wfopen(path.c_str(), L"ab");
  // A record that cannot be opened loses the line but does not change what the recorded call
  // answers.
  if (file == nullptr) {
    return;
  }
  // The first conversion only measures. The length is passed explicitly, so no terminating zero is
  // counted or written.
  const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), text.data(), n, nullptr, nullptr);
  text += '\n';
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

// Records the call and answers E_FAIL when the test asked for it.
HRESULT call(const std::wstring& name, const std::wstring& fields = {}) {
  const bool failing = fails(name);
  // A call X with the field a is written as X, tab, a, and gets a further field "failed" when it
  // is told to fail.
  record(name + (fields.empty() ? L"" : L"\t" + fields) + (failing ? L"\tfailed" : L""));
  return failing ? E_FAIL : S_OK;
}

std::wstring iconText(HICON icon) {
  if (icon == nullptr) {
    return L"none";
  }
  const auto pixels = vl::test::iconPixels(icon);
  if (pixels.argb.empty()) {
    return L"unreadable";
  }
  std::wstring text = std::to_wstring(pixels.width) + L"x" + std::to_wstring(pixels.height) + L"\t";
  // Eight hexadecimal digits and the terminating zero. A 16x16 icon with its 256 pixels thus gives
  // 2048 digits without separators.
  wchar_t hex[9];
  for (uint32_t p : pixels.argb) {
    swprintf(hex, 9, L"%08X", static_cast<unsigned>(p));
    text += hex;
  }
  return text;
}

// Reference counting; each class answers QueryInterface itself.
template <typename Self, typename... Interfaces>
class Object : public Interfaces... {
 public:
  Object() { ++liveObjects; }
  // Virtual, because Release deletes through this base and Collection's destructor must still run
  // to let go of its items.
  virtual ~Object() { --liveObjects; }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    const ULONG n = --refs_;
    if (n == 0) {
      delete this;
    }
    return n;
  }

 private:
  // A new object already carries its creator's reference, so whoever calls new must release it or
  // hand it on.
  std::atomic<ULONG> refs_ = 1;
};

// A query the test asked to fail is recorded; others are not.
bool refused(const std::wstring& name) {
  // Unlike call, this writes nothing on success, and the queries that use it answer E_NOINTERFACE
  // rather than E_FAIL.
  if (!fails(name)) {
    return false;
  }
  record(name + L"\tfailed");
  return true;
}

class TaskbarList : public Object<TaskbarList, ITaskbarList3> {
 public:
  // One pointer serves all four identifiers because ITaskbarList3 derives from the others in a
  // single line.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_ITaskbarList && iid != IID_ITaskbarList2 && iid != IID_ITaskbarList3) {
      return E_NOINTERFACE;
    }
    *out = static_cast<ITaskbarList3*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HrInit() override { return call(L"TaskbarList.HrInit"); }
  // The calls that merely return S_OK leave no line, so only HrInit and SetOverlayIcon show up in
  // the record.
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
  // A null text becomes an empty field and a null icon "none", so clearing the overlay with both
  // null still gives a line with every field in place.
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON icon, LPCWSTR text) override {
    return call(L"TaskbarList.SetOverlayIcon", std::wstring(text ? text : L"") + L"\t" + iconText(icon));
  }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }
};

class ShellLink : public Object<ShellLink, IShellLinkW, IPropertyStore> {
 public:
  // The class has two interface bases at different addresses, so each identifier needs its own
  // cast. IUnknown is answered from the IShellLinkW side every time, as COM compares that pointer
  // to tell objects apart.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IShellLinkW) {
      *out = static_cast<IShellLinkW*>(this);
    } else if (iid == IID_IPropertyStore && !refused(L"ShellLink.IPropertyStore")) {
      *out = static_cast<IPropertyStore*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // IShellLinkW
  HRESULT STDMETHODCALLTYPE GetPath(LPWSTR file, int size, WIN32_FIND_DATAW*, DWORD) override {
    return copy(path_, file, size);
  }
  // Members that answer E_NOTIMPL are not recorded; a caller that starts to need one sees the
  // failure directly.
  HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR text, int size) override { return copy(arguments_, text, size); }
  HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR text) override {
    arguments_ = text ? text : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetShowCmd(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetShowCmd(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR path, int size, int* index) override {
    *index = iconIndex_;
    return copy(iconPath_, path, size);
  }
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR path, int index) override {
    iconPath_ = path ? path : L"";
    iconIndex_ = index;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR file) override {
    path_ = file ? file : L"";
    return S_OK;
  }
  // IPropertyStore
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* n) override {
    *n = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    // The value starts out empty, so a key other than the title yields an empty value with S_OK.
    // The title is handed over as a copy that the caller has to clear.
    PropVariantInit(value);
    return IsEqualPropertyKey(key, PKEY_Title) ? InitPropVariantFromString(title_.c_str(), value) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override {
    // Other keys are accepted and dropped. A title that is not a wide string, or is null, clears
    // the stored one.
    if (IsEqualPropertyKey(key, PKEY_Title)) {
      title_ = value.vt == VT_LPWSTR && value.pwszVal ? value.pwszVal : L"";
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Commit() override {
    // SetValue has already stored the title; this flag only lets describe mark a link whose
    // properties were never committed.
    committed_ = true;
    return S_OK;
  }

  // The fields are title, arguments, path, and icon path with its index after a comma. The index
  // reads -1 until SetIconLocation is called.
  std::wstring describe() const {
    return title_ + L"\t" + arguments_ + L"\t" + path_ + L"\t" + iconPath_ + L"," + std::to_wstring(iconIndex_) +
           (committed_ ? L"" : L"\tnot committed");
  }

 private:
  static HRESULT copy(const std::wstring& from, LPWSTR to, int size) {
    if (to == nullptr || size <= 0) {
      return E_INVALIDARG;
    }
    // Cuts the text to size - 1 characters and always ends it with a zero: "hello" with size 4
    // gives "hel".
    lstrcpynW(to, from.c_str(), size);
    return S_OK;
  }
  std::wstring path_, arguments_, iconPath_, title_;
  int iconIndex_ = -1;
  bool committed_ = false;
};

class Collection : public Object<Collection, IObjectCollection> {
 public:
  // Gives back the reference that AddObject took on each item.
  ~Collection() override {
    for (IUnknown* item : items_) {
      item->Release();
    }
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // Asked before the general check, so a test can make a collection that fills normally but
    // cannot be passed on as an array.
    if (iid == IID_IObjectArray && refused(L"Collection.IObjectArray")) {
      return E_NOINTERFACE;
    }
    if (iid != IID_IUnknown && iid != IID_IObjectArray && iid != IID_IObjectCollection) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IObjectCollection*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCount(UINT* n) override {
    *n = static_cast<UINT>(items_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(UINT i, REFIID iid, void** out) override {
    if (i >= items_.size()) {
      return E_INVALIDARG;
    }
    // The item's own QueryInterface decides and adds the reference, which the caller must release.
    return items_[i]->QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE AddObject(IUnknown* item) override {
    if (item == nullptr) {
      return E_INVALIDARG;
    }
    // The collection holds its own reference, so the caller may release the item straight after
    // adding it.
    item->AddRef();
    items_.push_back(item);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddFromArray(IObjectArray*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveObjectAt(UINT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }

 private:
  std::vector<IUnknown*> items_;
};

class DestinationList : public Object<DestinationList, ICustomDestinationList> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_ICustomDestinationList) {
      return E_NOINTERFACE;
    }
    *out = static_cast<ICustomDestinationList*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAppID(LPCWSTR id) override { return call(L"DestinationList.SetAppID", id ? id : L""); }
  HRESULT STDMETHODCALLTYPE BeginList(UINT* slots, REFIID iid, void** removed) override {
    *removed = nullptr;
    // With the out pointer already cleared, a failure told by the test leaves the caller null and
    // nothing to release.
    const HRESULT hr = call(L"DestinationList.BeginList");
    if (FAILED(hr)) {
      return hr;
    }
    *slots = 10;
    // Only IObjectArray is served. The empty collection made below passes its first reference
    // straight to the caller, so no AddRef is needed.
    if (iid != IID_IObjectArray) {
      return E_NOINTERFACE;
    }
    *removed = static_cast<IObjectArray*>(new Collection);  // nothing was removed
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AppendCategory(LPCWSTR, IObjectArray*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AppendKnownCategory(KNOWNDESTCATEGORY) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddUserTasks(IObjectArray* tasks) override {
    if (tasks == nullptr) {
      record(L"DestinationList.AddUserTasks\tnull");
      return E_INVALIDARG;
    }
    UINT n = 0;
    tasks->GetCount(&n);
    // The call's line with the task count comes before the tasks, and they are listed even when
    // the call is told to fail.
    const HRESULT hr = call(L"DestinationList.AddUserTasks", std::to_wstring(n));
    for (UINT i = 0; i < n; ++i) {
      IShellLinkW* link = nullptr;
      if (SUCCEEDED(tasks->GetAt(i, IID_IShellLinkW, reinterpret_cast<void**>(&link)))) {
        // The cast holds only for links made by this ShellLink class; another implementation of
        // IShellLinkW in the list would be misread. An item without that interface gets no line.
        record(L"Task\t" + static_cast<ShellLink*>(link)->describe());
        link->Release();
      }
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE CommitList() override { return call(L"DestinationList.CommitList"); }
  HRESULT STDMETHODCALLTYPE GetRemovedDestinations(REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteList(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AbortList() override { return call(L"DestinationList.AbortList"); }
};

// The order must match the names array in CreateInstance, which is indexed by these values.
enum class Kind { TaskbarList, DestinationList, Collection, ShellLink };

class Factory : public Object<Factory, IClassFactory> {
 public:
  explicit Factory(Kind kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer != nullptr) {
      return CLASS_E_NOAGGREGATION;
    }
    static const wchar_t* names[] = {L"TaskbarList", L"DestinationList", L"Collection", L"ShellLink"};
    // Recorded before anything is built, so a creation told to fail leaves no object behind. The
    // names to list are of the form ShellLink.create.
    if (FAILED(call(std::wstring(names[static_cast<int>(kind_)]) + L".create"))) {
      return E_FAIL;
    }
    IUnknown* object = nullptr;
    switch (kind_) {
      case Kind::TaskbarList: object = static_cast<ITaskbarList3*>(new TaskbarList); break;
      case Kind::DestinationList: object = static_cast<ICustomDestinationList*>(new DestinationList); break;
      case Kind::Collection: object = static_cast<IObjectCollection*>(new Collection); break;
      case Kind::ShellLink: object = static_cast<IShellLinkW*>(new ShellLink); break;
    }
    const HRESULT hr = object->QueryInterface(iid, out);
    // Drops the creator's reference. After a successful query the caller's one remains; after a
    // failed one this deletes the object.
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  Kind kind_;
};

// The Wine class this registration stands in for: its server's own class object.
HRESULT forward(REFCLSID clsid, REFIID iid, void** out) {
  // A GUID in braces takes 38 characters and the terminating zero, so 40 is enough.
  wchar_t id[40];
  StringFromGUID2(clsid, id, 40);
  const std::wstring key = std::wstring(L"Software\\Classes\\CLSID\\") + id + L"\\InprocServer32";
  wchar_t server[MAX_PATH];
  // The registry counts in bytes, not characters.
  DWORD size = sizeof(server);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"WineServer", RRF_RT_REG_SZ, nullptr, server, &size) != ERROR_SUCCESS) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  // The module stays loaded, because the class object handed out runs its code.
  HMODULE module = LoadLibraryW(server);
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  // A server that does not load and one without the export both end as a class that is not
  // available.
  auto get = module ? reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
  return get ? get(clsid, iid, out) : CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  Kind kind;
  if (clsid == CLSID_TaskbarList) {
    kind = Kind::TaskbarList;
  } else if (clsid == CLSID_DestinationList) {
    kind = Kind::DestinationList;
  } else if (clsid == CLSID_EnumerableObjectCollection) {
    kind = Kind::Collection;
  } else if (clsid == CLSID_ShellLink) {
    kind = Kind::ShellLink;
  } else {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  // Read anew on each request, so setting or clearing the variable affects the next class object,
  // while objects already handed out stay what they are. An unknown class is turned away above in
  // either mode.
  if (!recording()) {
    return forward(clsid, iid, out);
  }
  auto* factory = new Factory(kind);
  const HRESULT hr = factory->QueryInterface(iid, out);
  // As in CreateInstance, the caller's reference is the only one left, or the factory goes away if
  // the query failed.
  factory->Release();
  return hr;
}

// Factories count as well, so a caller that keeps only a class object still holds the library
// loaded.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }

// Objects of the stand-in still alive: the test checks that every call releases what it made.
extern "C" long WINAPI ShellStandinLiveObjects() { return liveObjects; }
