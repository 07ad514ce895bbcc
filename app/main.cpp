// Ворна Кордант: the desktop executable. Until the window exists it opens (or
// creates) the local store in the data folder, reports where it is and its
// schema version, and exits.
#include <cstdio>
#include <variant>

#include "core/store/store.hpp"
#include "platform/data_folder.hpp"

int main() {
    auto folder = vrk::platform::app_data_folder();
    if (auto* error = std::get_if<std::string>(&folder)) {
        std::fprintf(stderr, "не удалось запустить Ворна Кордант: ввод-вывод: %s\n", error->c_str());
        return 1;
    }
    const auto path = std::get<std::filesystem::path>(folder) / "vrk.sqlite";
    auto store = vrk::store::Store::open_file(path.string());
    if (!store) {
        std::fprintf(stderr, "не удалось запустить Ворна Кордант: %s\n", store.error().text().c_str());
        return 1;
    }
    std::printf("Хранилище: %s\nВерсия схемы: %lld\n", path.c_str(),
                static_cast<long long>(store->schema_version()));
    return 0;
}
