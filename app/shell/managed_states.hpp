// The registry of managed state: the long-lived objects (the application
// state, the chat state …) that command bodies receive by type. Filled by
// set-up before the first call is served; registering a type twice keeps the
// first object, as the window shell's registry does.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace vrk::shell {

// A type that can be managed names the parameter under which bodies receive it
// ("state" for the application state, "cs" for the chat state).
template <class T>
concept Managed = requires {
    { T::kManagedAs } -> std::convertible_to<std::string_view>;
};

class ManagedStates {
public:
    template <Managed T>
    void manage(std::shared_ptr<T> state) {
        std::unique_lock lock(mu_);
        for (const auto& entry : entries_)
            if (entry.first == key<T>()) return;
        entries_.emplace_back(key<T>(), std::move(state));
    }

    // The registered object, or nullptr while set-up has not registered one.
    template <Managed T>
    T* find() const {
        std::shared_lock lock(mu_);
        for (const auto& entry : entries_)
            if (entry.first == key<T>()) return static_cast<T*>(entry.second.get());
        return nullptr;
    }

private:
    // One address per type; unlike typeid it needs no complete type.
    template <class T>
    static const void* key() {
        static const char tag = 0;
        return &tag;
    }

    mutable std::shared_mutex mu_;
    std::vector<std::pair<const void*, std::shared_ptr<void>>> entries_;
};

}  // namespace vrk::shell
