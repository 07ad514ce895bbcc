#include "app/shell/application_store.hpp"

#include "core/log/module_log.hpp"
#include "core/mail/outgoing/send_later.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "platform/private_files.hpp"

namespace vrk::shell {

Result<std::shared_ptr<store::Store>> open_application_store(const std::filesystem::path& data_folder) {
    if (auto error = platform::create_private_folders(data_folder)) return CoreError::io(*error);
    VRK_TRY_ASSIGN(store::Store opened,
                   store::Store::open_file((data_folder / kStoreFileName).string(), mail::store_open_hooks()));
    auto store = std::make_shared<store::Store>(std::move(opened));
    // Before any sender can claim a letter: what was being sent when the last
    // run ended may or may not have left, and the user decides about it.
    auto interrupted = mail::fail_interrupted_sends(*store);
    auto logger = log::module_logger("vrk_lib");
    if (!interrupted) logger->warn("очередь отправки не проверена: {}", interrupted.error().text());
    else if (*interrupted > 0) logger->info("прерванных отправок: {}", *interrupted);
    return store;
}

}  // namespace vrk::shell
