#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <string_view>

namespace brevinor {
namespace {

// dlerror()'s text without the library's name in front, which the caller's text already has.
std::string LoaderReason(const std::string& soname) {
    const char* text = dlerror();
    if (text == nullptr) return "unknown error";
    std::string_view reason(text);
    if (reason.substr(0, soname.size() + 2) == soname + ": ") reason.remove_prefix(soname.size() + 2);
    return std::string(reason);
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
    // RTLD_LOCAL: the library's symbols stay out of the program's namespace; RTLD_NOW: a
    // library that cannot be bound fails here, not at the first read.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = soname_ + " cannot be loaded: " + LoaderReason(soname_);
}

void* SharedLibrary::Find(const char* name) {
    if (handle_ == nullptr) return nullptr;
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr && error_.empty()) error_ = soname_ + " has no function " + name;
    return symbol;
}

}  // namespace brevinor
