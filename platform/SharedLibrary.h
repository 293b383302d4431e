// A container library (libewf, libvhdi, ...) loaded when the first image that needs it is
// opened, not when the program starts: a plain image, or --version, does not pay for
// binding four libraries it never calls. The build still decides which formats it reads
// (pkg-config finds the library and its header); at run time the library may yet be
// missing, and the image is then refused with the loader's reason.
//
// A container's file lists the functions it calls, and the macro makes a table of typed
// pointers to them and Lib(), which binds the table on its first call:
//
//   #define EWF_FUNCTIONS(X) X(libewf_handle_open) X(libewf_handle_close) ...
//   BREVINOR_SHARED_LIBRARY(EwfLibrary, "libewf.so.2", EWF_FUNCTIONS)
//   ... if (!Lib().error.empty()) refuse; Lib().libewf_handle_open(...);
#pragma once

#include <string>

namespace brevinor {

// One shared object, opened for the rest of the program's life (never closed: the handles
// the program keeps open point into it).
class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets function to the library's symbol called name; on failure leaves it null and
    // keeps the first reason in Error().
    template <typename Function>
    void Bind(Function& function, const char* name) {
        function = reinterpret_cast<Function>(Find(name));
    }

    // Empty when the library and every function bound so far were found; else
    // "libewf.so.2 cannot be loaded: ..." or "libewf.so.2 has no function libewf_x".
    const std::string& Error() const { return error_; }

private:
    void* Find(const char* name);

    std::string soname_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace brevinor

#define BREVINOR_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
// Through a second macro, so that a name given as a macro (a library's _wide variant on
// Windows, platform/LibyalVolume.h) is bound under the name it stands for.
#define BREVINOR_BIND_FUNCTION(name) BREVINOR_BIND_NAMED_FUNCTION(name)
#define BREVINOR_BIND_NAMED_FUNCTION(name) shared.Bind(library.name, #name);

#if defined(BREVINOR_STATIC_LIBYAL)
// The Windows build links the container libraries statically: the table is filled with
// the linked functions themselves; nothing is loaded and error stays empty.
#define BREVINOR_LINKED_FUNCTION(name) library.name = &::name;
#define BREVINOR_FILL_LIBRARY_TABLE(soname, FUNCTIONS) FUNCTIONS(BREVINOR_LINKED_FUNCTION)
#else
#define BREVINOR_FILL_LIBRARY_TABLE(soname, FUNCTIONS) \
    SharedLibrary shared(soname);                      \
    FUNCTIONS(BREVINOR_BIND_FUNCTION)                  \
    library.error = shared.Error();
#endif
// Table: a struct of one typed pointer per function FUNCTIONS lists, and error (empty
// when every one was found); Lib(): the table, bound from soname on the first call.
#define BREVINOR_SHARED_LIBRARY(Table, soname, FUNCTIONS)                \
    struct Table {                                                       \
        FUNCTIONS(BREVINOR_LIBRARY_FUNCTION)                             \
        std::string error;                                               \
    };                                                                   \
    const Table& Lib() {                                                 \
        static const Table library = [] {                                \
            Table library;                                               \
            BREVINOR_FILL_LIBRARY_TABLE(soname, FUNCTIONS)               \
            return library;                                              \
        }();                                                             \
        return library;                                                  \
    }
