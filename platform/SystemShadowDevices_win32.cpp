// The system's shadow copies, found through WMI's Win32_ShadowCopy class: one query gives
// each copy's device, the volume it copies and when it was taken. WMI answers a 32-bit
// program on 64-bit Windows too, which the backup components' query refuses, and needs no
// backup session. A copy's device is read as a raw volume (\\.\GLOBALROOT\Device\...).
#include <windows.h>
#include <wbemidl.h>

#include "platform/DriveText_win32.h"
#include "platform/ImageReaders.h"
#include "platform/SystemShadowCopies.h"
#include "platform/WideText_win32.h"

namespace brevinor {
namespace {

// A COM interface pointer released when it goes.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_ != nullptr) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }

private:
    T* p_ = nullptr;
};

// COM for this thread for one query; a thread the window already set up keeps its model.
class ComScope {
public:
    ComScope() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT Result() const { return result_; }

private:
    HRESULT result_;
};

std::string HresultText(HRESULT code) { return SystemErrorText(static_cast<DWORD>(code)); }

// A text property of a WMI object; empty when it has none.
std::string TextProperty(IWbemClassObject* object, const wchar_t* name) {
    VARIANT value;
    ::VariantInit(&value);
    std::string text;
    if (SUCCEEDED(object->Get(name, 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR && value.bstrVal != nullptr) {
        text = Narrow(std::wstring_view(value.bstrVal, ::SysStringLen(value.bstrVal)));
    }
    ::VariantClear(&value);
    return text;
}

// The answers that mean this system keeps no shadow copies at all (Wine has no such class).
bool MeansNoCopies(HRESULT code) {
    return code == WBEM_E_INVALID_CLASS || code == WBEM_E_NOT_FOUND || code == WBEM_E_INVALID_QUERY;
}

class WmiShadowDevices final : public ShadowDeviceSource {
public:
    std::optional<std::string> MountedVolumeId(const std::string& driveText) override {
        const std::optional<RawDrive> raw = ParseRawDrive(driveText);
        if (!raw || raw->root.empty()) return std::nullopt;
        wchar_t name[MAX_PATH] = {};
        if (::GetVolumeNameForVolumeMountPointW(raw->root.c_str(), name, MAX_PATH)) return Narrow(name);
        // A drive the system does not name as a volume has none of its shadow copies.
        return Narrow(raw->root);
    }

    Result<std::vector<ShadowDevice>> List() override {
        ComScope com;
        if (!com.Usable()) return Error::Plain(HresultText(com.Result()));
        ComPtr<IWbemLocator> locator;
        HRESULT hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                        reinterpret_cast<void**>(locator.Out()));
        if (FAILED(hr)) return Error::Plain(HresultText(hr));
        ComPtr<IWbemServices> services;
        BSTR space = ::SysAllocString(L"ROOT\\CIMV2");
        hr = locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out());
        ::SysFreeString(space);
        if (FAILED(hr)) return Error::Plain(HresultText(hr));
        ::CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
        ComPtr<IEnumWbemClassObject> found;
        BSTR language = ::SysAllocString(L"WQL");
        BSTR query = ::SysAllocString(L"SELECT ID, DeviceObject, VolumeName, InstallDate FROM Win32_ShadowCopy");
        hr = services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                 found.Out());
        ::SysFreeString(language);
        ::SysFreeString(query);
        std::vector<ShadowDevice> devices;
        if (MeansNoCopies(hr)) return devices;
        if (FAILED(hr)) return Error::Plain(HresultText(hr));
        for (;;) {
            ComPtr<IWbemClassObject> object;
            ULONG returned = 0;
            hr = found->Next(WBEM_INFINITE, 1, object.Out(), &returned);
            if (MeansNoCopies(hr)) break;
            if (FAILED(hr)) return Error::Plain(HresultText(hr));
            if (returned == 0) break;
            ShadowDevice device;
            device.device = TextProperty(object.Get(), L"DeviceObject");
            device.originalVolume = TextProperty(object.Get(), L"VolumeName");
            device.identifier = TextProperty(object.Get(), L"ID");
            device.creationTime = CimDateTimeToFileTime(TextProperty(object.Get(), L"InstallDate")).value_or(0);
            if (!device.device.empty()) devices.push_back(std::move(device));
        }
        return devices;
    }

    Result<std::unique_ptr<VolumeReader>> Open(const std::string& device) override {
        // "\\?\GLOBALROOT\..." opened as the raw device "\\.\GLOBALROOT\...", read aligned.
        std::string path = device;
        if (path.rfind("\\\\?\\", 0) == 0) path[2] = '.';
        OpenDiskResult opened = OpenRawImage(path);
        if (!opened.disk) return Error::Plain(opened.errorText);
        return std::move(opened.disk);
    }
};

}  // namespace

std::shared_ptr<ShadowDeviceSource> SystemShadowDeviceSource() { return std::make_shared<WmiShadowDevices>(); }

}  // namespace brevinor
