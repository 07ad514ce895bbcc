/*
 * Builds the report on where each mailbox's models come from and turns it into JSON. The factories
 * of ModelCheck and BoxModel pair a short status or source code with a Russian note and hand both
 * to the helpers check and box. ModelsStatus::assemble then gathers the finished lists and derives
 * the two summary values from them, and the write_json overloads put the result out. One note is
 * more than display text: depends_on_own_models compares it to tell two kinds of "none" apart.
 */
#include "app/records/models_status.hpp"

#include <algorithm>

#include "core/json/writer.hpp"

namespace vrk::records {
namespace {

// Also serves as a marker: BoxModel has no field that separates "no models at all" from "work
// mailbox still waiting", so depends_on_own_models compares the note with this constant. Any box
// meant to count there must carry exactly this text.
constexpr std::string_view kWithoutModelsNote =
    "моделей нет: подключите свою модель ниже («Свои модели») или попросите администратора включить «Личные "
    "ящики сотрудников — на моделях организации»";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Fills the aggregate by position, so the arguments must follow the member order of ModelCheck.
// All five are strings, and a swapped pair would still compile.
ModelCheck check(std::string account_id, std::string email, std::string server, std::string status,
                 std::string note) {
    return {std::move(account_id), std::move(email), std::move(server), std::move(status), std::move(note)};
}

// Positional like check: the order here must match the member order of BoxModel.
BoxModel box(std::string account_id, std::string email, std::string source, std::string space, std::string note) {
    return {std::move(account_id), std::move(email), std::move(source), std::move(space), std::move(note)};
}

}  // namespace

// has_models alone picks between "ok" and "no_models"; both notes name the space, so the reader
// knows which one was asked.
ModelCheck ModelCheck::answered(std::string account_id, std::string email, std::string server, std::string_view space,
                                bool has_models) {
    const std::string name(space);
    if (has_models)
        return check(std::move(account_id), std::move(email), std::move(server), "ok", "пространство «" + name + "»");
    return check(std::move(account_id), std::move(email), std::move(server), "no_models",
                 "в админке сервера («Модели», пространство «" + name + "») нет моделей или не настроен протоколист");
}

// Sorts a failure by searching its text for known phrases, the first match winning. The phrases
// must stay identical to the wording of the error texts, or a refusal falls through to "error".
// For example, a text holding "404" and neither refusal phrase gives "old_server".
ModelCheck ModelCheck::failed(std::string account_id, std::string email, std::string server,
                              std::string_view error_text) {
    std::string status;
    std::string note;
    if (contains(error_text, "сотрудникам пространства")) {
        status = "not_staff";
        note = "ящик не входит в пространство организации — модели организации ему недоступны";
    } else if (contains(error_text, "подключение к организации устарело")) {
        status = "revoked";
        note = "подключение к организации отозвано — подтвердите ящик заново: Настройки → «Ящики»";
    } else if (contains(error_text, "нет такого адреса") || contains(error_text, "404")) {
        status = "old_server";
        note = "служба встреч на сервере старше 0.59.52 — перезапустите meet";
    } else {
        // An unrecognised failure keeps its original text in the note, as nothing else in the
        // record carries the cause.
        status = "error";
        note = "сервер не ответил: " + std::string(error_text);
    }
    return check(std::move(account_id), std::move(email), std::move(server), std::move(status), std::move(note));
}

// The base note stands alone for Connected; the other two states each append one suffix, and the
// source is "own" in all three cases.
BoxModel BoxModel::own(std::string account_id, std::string email, OwnModels state) {
    std::string note = "свои модели устройства";
    if (state == OwnModels::NotConnected) note += " — не подключены";
    if (state == OwnModels::HiddenSetting) note += " (скрытая настройка)";
    return box(std::move(account_id), std::move(email), "own", "", std::move(note));
}

BoxModel BoxModel::org(std::string account_id, std::string email, std::string space) {
    // The note is built in its own statement because space is moved into the box on the next line;
    // argument evaluation order would not guarantee the name was read first.
    std::string note = "модели организации «" + space + "»";
    return box(std::move(account_id), std::move(email), "org", std::move(space), std::move(note));
}

BoxModel BoxModel::personal(std::string account_id, std::string email, std::string space) {
    std::string note = "модели «" + space + "»";
    return box(std::move(account_id), std::move(email), "personal", std::move(space), std::move(note));
}

BoxModel BoxModel::employer(std::string account_id, std::string email, std::string space) {
    std::string note = "модели организации «" + space + "» — администратор разрешил их для личных ящиков";
    return box(std::move(account_id), std::move(email), "employer", std::move(space), std::move(note));
}

// Shares the source "none" with without_models but has another note, which keeps it out of
// needs_own.
BoxModel BoxModel::work_without_org(std::string account_id, std::string email) {
    return box(std::move(account_id), std::move(email), "none", "",
               "рабочая почта — только модели организации, они ещё не подключены (проверьте «Ящики» и «Сервер»)");
}

BoxModel BoxModel::without_models(std::string account_id, std::string email) {
    return box(std::move(account_id), std::move(email), "none", "", std::string(kWithoutModelsNote));
}

// "org", "personal" and "employer" give false. Of the two "none" boxes, the one from
// without_models gives true and the one from work_without_org gives false.
bool BoxModel::depends_on_own_models() const {
    // A work mailbox without organisation models waits for them; own models would not serve it.
    return source == "own" || (source == "none" && note == kWithoutModelsNote);
}

ModelsStatus ModelsStatus::assemble(std::vector<OrgModelEntry> orgs, bool local, std::vector<ModelCheck> checks,
                                    std::vector<BoxModel> boxes) {
    ModelsStatus s;
    // Copies the first entry while orgs still holds it; with an empty list org stays unset. This
    // and the scan of boxes below must come before the moves, which take the contents away.
    if (!orgs.empty()) s.org = orgs.front();
    s.needs_own = std::any_of(boxes.begin(), boxes.end(), [](const BoxModel& b) { return b.depends_on_own_models(); });
    s.orgs = std::move(orgs);
    s.local = local;
    s.checks = std::move(checks);
    s.boxes = std::move(boxes);
    return s;
}

void write_json(json::Writer& w, const OrgModelEntry& e) {
    w.begin_object()
        .field("accountId", e.account_id)
        .field("email", e.email)
        .field("space", e.space)
        .field("tasks", e.tasks)
        .field("labels", e.labels)
        .end_object();
}

void write_json(json::Writer& w, const ModelCheck& c) {
    w.begin_object()
        .field("accountId", c.account_id)
        .field("email", c.email)
        .field("server", c.server)
        .field("status", c.status)
        .field("note", c.note)
        .end_object();
}

void write_json(json::Writer& w, const BoxModel& b) {
    w.begin_object()
        .field("accountId", b.account_id)
        .field("email", b.email)
        .field("source", b.source)
        .field("space", b.space)
        .field("note", b.note)
        .end_object();
}

// When there are organisations, the first one goes out twice: as "org" and as the head of "orgs".
void write_json(json::Writer& w, const ModelsStatus& s) {
    w.begin_object()
        .field("org", s.org)
        .field("orgs", s.orgs)
        .field("local", s.local)
        .field("checks", s.checks)
        .field("boxes", s.boxes)
        .field("needsOwn", s.needs_own)
        .end_object();
}

}  // namespace vrk::records
