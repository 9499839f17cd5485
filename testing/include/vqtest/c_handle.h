// unique_ptr for handles of C interfaces, freed by the interface's own function:
//   vqtest::CHandle<LDAP, ldap_unbind_deleter> ld(...);
// or with a function pointer given at run time through CFreePtr.
#ifndef VQTEST_C_HANDLE_H
#define VQTEST_C_HANDLE_H

#include <memory>

namespace vqtest {

// Deleter calling a fixed free function; the function's result, if any, is ignored.
template <auto FreeFunction>
struct CallFree {
    template <typename T>
    void operator()(T* p) const {
        if (p != nullptr) FreeFunction(p);
    }
};

template <typename T, auto FreeFunction>
using CHandle = std::unique_ptr<T, CallFree<FreeFunction>>;

}  // namespace vqtest

#endif
