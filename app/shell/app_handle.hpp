// The application handle a command body receives: the way to the runtime, the
// managed state and the window shell. It owns none of them; the shell that
// starts the application keeps them alive as long as calls can arrive.
#pragma once

#include "app/shell/managed_states.hpp"
#include "app/shell/runtime.hpp"
#include "app/shell/window_shell.hpp"

namespace vrk::shell {

class AppHandle {
public:
    AppHandle(Runtime& runtime, ManagedStates& managed, WindowShell& shell)
        : runtime_(&runtime), managed_(&managed), shell_(&shell) {}

    Runtime& runtime() const { return *runtime_; }
    ManagedStates& managed() const { return *managed_; }
    WindowShell& shell() const { return *shell_; }
    events::EventSink& events() const { return *shell_; }

private:
    Runtime* runtime_;
    ManagedStates* managed_;
    WindowShell* shell_;
};

}  // namespace vrk::shell
