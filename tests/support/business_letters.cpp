/*
 * Builds whole MIME letters out of tables of Russian phrases and a seeded generator. Each call of
 * next moves the clock on, starts a new matter or answers a remembered letter, fills the slots of
 * the chosen phrases, and wraps the text in headers and body parts. It then stores the letter's
 * unencoded form in recent_, where later calls find something to answer and quote. All choices
 * draw from the one random_, so an added, removed or moved draw, or a table of another length,
 * changes the letters that follow.
 */
#include "tests/support/business_letters.hpp"

#include <ctime>
#include <string_view>
#include <vector>

#include "core/text/base64.hpp"
#include "core/text/percent_encoding.hpp"

namespace vrk::test {
namespace {

using Words = std::vector<std::string_view>;

// The owner is one side of every letter; the other side is a row of kPartners.
constexpr std::string_view kOwnerName = "Анна Смирнова";
// next searches for this address in a remembered sender to tell who wrote that letter, so no
// partner's address may contain it.
constexpr std::string_view kOwnerAddress = "a.smirnova@korund-group.ru";
// How many letters stay open to an answer; it also bounds the memory held, since each keeps its
// full text.
constexpr std::size_t kRecentKept = 300;
// Quotes nest, as an answer quotes a text that may itself hold quotes. This limit keeps a long
// thread from growing with each answer.
constexpr std::size_t kQuotedLinesKept = 40;

// The views point at string literals, which live as long as the program.
struct Partner {
    std::string_view person;
    std::string_view address;
    std::string_view firm;
    std::string_view position;
};

// Other code relies on the form of these rows: the surname stands last in the name, the address
// has an '@' before its domain, and the firm's short name stands between « and ». Rows are chosen
// by remainder, so adding one changes which partner most draws give.
const std::vector<Partner> kPartners = {
    {"Иван Петрович Соколов", "i.sokolov@promtechsnab.ru", "АО «Промтехснаб»", "Коммерческий директор"},
    {"Елена Викторовна Кузнецова", "kuznetsova@severveter.ru", "ООО «Северный ветер»", "Главный бухгалтер"},
    {"Дмитрий Олегович Новиков", "d.novikov@uralmet.ru", "ПАО «Уралмет»", "Менеджер по закупкам"},
    {"Ольга Сергеевна Морозова", "morozova.os@stroyresurs.ru", "ООО «Стройресурс»", "Руководитель отдела продаж"},
    {"Алексей Николаевич Волков", "volkov@logist-express.ru", "ООО «Логист Экспресс»", "Начальник склада"},
    {"Татьяна Андреевна Лебедева", "t.lebedeva@finconsult.ru", "ООО «Финконсалт»", "Юрист"},
    {"Сергей Владимирович Козлов", "kozlov.sv@tehnopark-kzn.ru", "АО «Технопарк Казань»", "Генеральный директор"},
    {"Наталья Игоревна Павлова", "pavlova@mebel-optom.ru", "ООО «Мебель Оптом»", "Менеджер по работе с клиентами"},
    {"Андрей Михайлович Семёнов", "semenov@energoservis.ru", "ООО «Энергосервис»", "Инженер проекта"},
    {"Мария Александровна Голубева", "golubeva@print-center.ru", "ООО «Принт Центр»", "Офис-менеджер"},
    {"Павел Евгеньевич Виноградов", "p.vinogradov@agrotorg.ru", "АО «Агроторг»", "Финансовый директор"},
    {"Юлия Дмитриевна Богданова", "bogdanova@kabelprom.ru", "ООО «Кабельпром»", "Специалист по логистике"},
    {"Николай Степанович Фёдоров", "fedorov@spetsodezhda.ru", "ООО «Спецодежда»", "Директор по развитию"},
    {"Светлана Юрьевна Михайлова", "s.mikhailova@bankpartner.ru", "АО «Банк Партнёр»", "Персональный менеджер"},
    {"Владимир Анатольевич Беляев", "belyaev@upakovka-plus.ru", "ООО «Упаковка Плюс»", "Коммерческий директор"},
    {"Ирина Васильевна Тарасова", "tarasova@lakokraska.ru", "ООО «Лакокраска»", "Главный бухгалтер"},
    {"Константин Павлович Орлов", "orlov@it-integrator.ru", "ООО «ИТ Интегратор»", "Руководитель проекта"},
    {"Анастасия Романовна Жукова", "zhukova@eventpro.ru", "ООО «Ивент Про»", "Менеджер мероприятий"},
    {"Роман Игоревич Комаров", "komarov@transavto.ru", "ООО «Трансавто»", "Диспетчер"},
    {"Екатерина Олеговна Зайцева", "zaytseva@auditplus.ru", "ООО «Аудит Плюс»", "Аудитор"},
};

// In the genitive, to follow words such as "поставку" and "отгрузка" in the patterns.
const Words kProducts = {"офисной мебели", "серверного оборудования", "строительных материалов",
                         "упаковочной плёнки", "комплектующих", "спецодежды", "канцтоваров",
                         "кабельной продукции", "металлопроката", "лакокрасочных материалов"};
// In the accusative, because the patterns put {city} after "в" in the sense of "to".
const Words kCities = {"Москву", "Санкт-Петербург", "Казань", "Екатеринбург", "Новосибирск",
                       "Нижний Новгород", "Самару", "Краснодар", "Ростов-на-Дону", "Воронеж"};
// These follow "за" in the sentences and also end up in a file name.
const Words kMonths = {"январь", "февраль", "март", "апрель", "май", "июнь",
                       "июль", "август", "сентябрь", "октябрь", "ноябрь", "декабрь"};

// One subject of business with its subjects, the sentences its letters are made
// of and the files they carry.
struct Topic {
    // Used for new letters only; an answer takes its subject from the letter it answers. Must not
    // be empty, since pick divides by the size.
    Words subjects;
    // Must not be empty either: new letters draw several of these and about half of the answers
    // draw one.
    Words sentences;
    // Names for attachments; an empty list means that letters on this topic never carry one.
    Words files;
    // Such letters come from the firm, are HTML only and have a List-Unsubscribe header.
    bool newsletter = false;
};

// Words in braces are slots that fill replaces in next. A slot unknown to it would stay in the
// letter with its braces, so a new one needs a line there too.
const std::vector<Topic> kTopics = {
    {{"Договор поставки № {num}", "Проект договора с {firm}", "Дополнительное соглашение к договору № {num}"},
     {"Направляем проект договора поставки № {num} для согласования.",
      "Просим рассмотреть протокол разногласий и вернуть подписанный экземпляр до {date}.",
      "Юристы внесли правки в раздел об ответственности сторон.",
      "Оригиналы договора отправлены курьером в адрес {firm}.",
      "Срок действия договора предлагаем продлить до конца года.",
      "Пункт 4.2 о порядке оплаты предлагаем изложить в новой редакции.",
      "Неустойка за просрочку поставки установлена в размере 0,1 % за каждый день."},
     {"Договор_поставки_{num}.docx", "Протокол разногласий.pdf", "Доп_соглашение_{num}.pdf"}},
    {{"Счёт на оплату № {num}", "Оплата по счёту № {num}", "Задолженность по договору № {num}"},
     {"Во вложении счёт № {num} на сумму {sum} руб.",
      "Оплата будет произведена в течение пяти банковских дней.",
      "Платёжное поручение приложено, просим подтвердить поступление средств.",
      "По нашим данным, задолженность составляет {sum} руб.",
      "Бухгалтерия просит выставить счёт с учётом НДС 20 %.",
      "Просим погасить задолженность до {date}, иначе будем вынуждены приостановить отгрузки."},
     {"Счёт_{num}.pdf", "Платёжное поручение {num}.pdf"}},
    {{"Акт сверки за {quarter} квартал", "Закрывающие документы за {month}"},
     {"Направляем акт сверки взаимных расчётов за {quarter} квартал.",
      "Расхождение в сумме {sum} руб. связано с неотражённой накладной № {num}.",
      "Просим подписать акт и вернуть скан до {date}.",
      "Оригиналы закрывающих документов передадим через ЭДО.",
      "Счета-фактуры за {month} загружены в систему электронного документооборота."},
     {"Акт_сверки.xlsx", "УПД_{num}.pdf"}},
    {{"Отгрузка по заявке № {num}", "Сроки поставки {product}", "Доставка в {city}"},
     {"Отгрузка {product} запланирована на {date}.",
      "Транспортная компания подтвердила доставку в {city} в течение трёх дней.",
      "На складе осталось 40 единиц, остальное ожидаем к {date}.",
      "Прошу согласовать график поставок на следующий месяц.",
      "Водитель приедет с доверенностью, пропуск закажите заранее.",
      "Заявка № {num} принята в работу, отгрузка со склада в {city}."},
     {"Заявка_{num}.xlsx", "Товарная накладная {num}.pdf"}},
    {{"Встреча {date}", "Перенос встречи", "Повестка совещания {date}"},
     {"Предлагаю встретиться {date} в 11:00 в нашем офисе.",
      "Повестка: итоги квартала, план продаж и бюджет маркетинга.",
      "Ссылка на видеоконференцию будет отправлена накануне.",
      "К сожалению, вынуждены перенести встречу на следующую неделю.",
      "Со стороны {firm} будут коммерческий директор и юрист."},
     {"Повестка.docx", "Презентация.pptx"}},
    {{"Коммерческое предложение на поставку {product}", "Запрос цен на {product}"},
     {"Направляем коммерческое предложение на поставку {product}.",
      "Цены действительны до {date} и включают доставку в {city}.",
      "При объёме заказа свыше 100 единиц предоставляем скидку 7 %.",
      "Просим прислать спецификацию для расчёта стоимости.",
      "Срок изготовления партии составляет три недели с момента предоплаты."},
     {"КП_{firm_short}.pdf", "Прайс-лист.xlsx"}},
    {{"Рекламация по партии № {num}", "Претензия по качеству поставки"},
     {"При приёмке партии № {num} выявлен брак: повреждена упаковка у 12 единиц.",
      "Просим заменить некачественный товар или вернуть {sum} руб.",
      "Фотографии и акт о браке во вложении.",
      "Ответ на претензию ожидаем в течение десяти рабочих дней.",
      "Рекламация зарегистрирована, специалист выедет на склад {date}."},
     {"Акт о браке {num}.pdf", "Фото брака.zip"}},
    {{"Отчёт о продажах за {month}", "Еженедельный отчёт отдела продаж", "Итоги {quarter} квартала"},
     {"Выручка за {month} составила {sum} руб., план выполнен на 104 %.",
      "Основной рост дали поставки в {city}.",
      "Подробные цифры в приложенной таблице.",
      "Дебиторская задолженность снизилась на 8 %.",
      "Прошу руководителей направлений прислать комментарии к отчёту до {date}."},
     {"Отчёт_продажи_{month}.xlsx"}},
    {{"Бюджет на следующий год", "Согласование сметы на {sum} руб."},
     {"Прошу согласовать смету на {sum} руб.",
      "Расходы на маркетинг предлагаем сократить на 10 %.",
      "Финансовый директор утвердил бюджет с замечаниями.",
      "Обоснование каждой статьи расходов приведено в приложении."},
     {"Смета.xlsx", "Бюджет.xlsx"}},
    {{"Командировка в {city}", "Заявление на отпуск"},
     {"Прошу оформить командировку в {city} с {date} на три дня.",
      "Билеты и гостиница забронированы, маршрут во вложении.",
      "Авансовый отчёт сдам в бухгалтерию после возвращения.",
      "На время отсутствия мои вопросы решает заместитель."},
     {"Маршрут.pdf", "Служебная записка.docx"}},
    {{"Изменение банковских реквизитов {firm}", "Новые реквизиты для оплаты"},
     {"Сообщаем об изменении банковских реквизитов с {date}.",
      "Новые реквизиты: расчётный счёт 40702810{num}00012, БИК 044525225.",
      "Платежи по старым реквизитам будут приниматься до конца месяца.",
      "Письмо с подписью руководителя и печатью приложено."},
     {"Реквизиты {firm_short}.pdf"}},
    {{"Доступ к CRM для новых сотрудников", "Плановые работы на сервере {date}"},
     {"Учётные записи созданы, пароли будут выданы лично.",
      "Плановые работы пройдут {date} с 22:00 до 02:00, почта будет недоступна.",
      "Просим сохранить открытые документы заранее.",
      "Инструкция по подключению к VPN во вложении."},
     {"Инструкция VPN.pdf"}},
    {{"Приглашаем на вебинар «Управление закупками»", "Новости отрасли за {month}",
      "Скидки для постоянных клиентов до {date}"},
     {"Приглашаем вас на бесплатный вебинар об управлении закупками.",
      "Вы узнаете, как сократить издержки на логистику и хранение.",
      "Только до {date} действует скидка 15 % на весь ассортимент.",
      "Регистрация по ссылке в конце письма.",
      "Вы получили это письмо, так как подписаны на рассылку {firm}.",
      "Чтобы отписаться от рассылки, перейдите по ссылке."},
     {},
     true},
};

// Only {name} is replaced in these, as they do not go through fill; some greetings have no name at
// all.
const Words kGreetings = {"Добрый день, {name}!", "Здравствуйте, {name}!", "Коллеги, добрый день!",
                          "Добрый день!", "{name}, добрый день.", "Уважаемый партнёр!"};
// One of these ends the matter in about two thirds of the new letters that are not newsletters.
const Words kCommon = {"Прошу подтвердить получение.",
                       "Если будут вопросы, звоните в любое время.",
                       "Заранее спасибо за оперативный ответ.",
                       "Жду вашей обратной связи до конца недели.",
                       "Документы подготовлены, осталось подписать у руководителя.",
                       "Готовы обсудить детали по телефону.",
                       "Прошу учесть это при планировании.",
                       "Сроки сжатые, просим не затягивать с ответом.",
                       "Копию направляю в бухгалтерию для сведения."};
// The first line of an answer, whatever its topic, so they must fit all topics.
const Words kReplies = {"Спасибо, получили.",
                        "Согласовано.",
                        "Принято, в работе.",
                        "Добрый день! Подтверждаем.",
                        "Не согласны с пунктом о сроках, предлагаем обсудить.",
                        "Оплату проведём завтра.",
                        "Направляю подписанный экземпляр.",
                        "Перезвоню после обеда.",
                        "Хорошо, договорились.",
                        "Уточню у руководства и вернусь с ответом."};
const Words kClosings = {"С уважением,", "Спасибо,", "С наилучшими пожеланиями,", "Всего доброго,"};

template <class List>
const auto& pick(std::mt19937& random, const List& list) {
    // A remainder of mt19937's output is the same with every standard library, while the results
    // of std::uniform_int_distribution may differ between them. The list must not be empty.
    return list[random() % list.size()];
}

std::string replace_all(std::string text, std::string_view slot, std::string_view value) {
    // The search goes on behind the inserted value, so a value that contains the slot itself
    // cannot make this loop endless.
    for (auto at = text.find(slot); at != std::string::npos; at = text.find(slot, at + value.size()))
        text.replace(at, slot.size(), value);
    return text;
}

std::string first_and_patronymic(std::string_view person) {
    // Cuts the surname off at the last space. A name without a space comes back whole, because
    // rfind then gives npos and substr takes everything.
    return std::string(person.substr(0, person.rfind(' ')));
}

std::string short_firm(std::string_view firm) {
    const auto open = firm.find("«");
    const auto close = firm.find("»");
    if (open == std::string_view::npos || close == std::string_view::npos) return std::string(firm);
    // Each of the quotation marks takes two bytes in UTF-8, hence the 2. In "ПАО «Уралмет»" the
    // opening mark is at byte 7 and the closing one at 23, so the name is the 14 bytes from byte
    // 9. A firm without both marks is returned unchanged above.
    return std::string(firm.substr(open + 2, close - open - 2));
}

std::string day_month(std::int64_t seconds) {
    const std::time_t t = seconds;
    std::tm tm{};
    // UTC, so that the text does not depend on the time zone of the machine.
    gmtime_r(&t, &tm);
    char out[16];
    std::strftime(out, sizeof out, "%d.%m.%Y", &tm);
    return out;
}

std::string header_date(std::int64_t seconds) {
    const std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    // Mail headers need English names, so they come from these tables and not from strftime, whose
    // names follow the locale. The order matches tm_wday, which counts from Sunday, and tm_mon,
    // which counts from 0.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char out[48];
    // The year in tm counts from 1900. For 1672531260 the result is "Sun, 1 Jan 2023 00:01:00
    // +0000".
    std::snprintf(out, sizeof out, "%s, %d %s %d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                  kMonthNames[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return out;
}

// The form of RFC 2047, which lets a header carry Cyrillic text in ASCII characters.
std::string encoded_word(std::string_view text) { return "=?UTF-8?B?" + text::base64_encode(text) + "?="; }

std::string mailbox(std::string_view name, std::string_view address) {
    // Only the name is encoded; the address has to stay readable for mail programs.
    return encoded_word(name) + " <" + std::string(address) + ">";
}

// Expects text with bare line feeds and must run once only: a line that already ends in CRLF would
// get a second carriage return.
std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\r\n";
        else out.push_back(c);
    }
    return out;
}

std::string base64_lines(std::string_view bytes) {
    const std::string encoded = text::base64_encode(bytes);
    std::string out;
    // MIME allows at most 76 characters in a line of base64. 1026 bytes make 1368 characters,
    // which is 18 full lines. The last line ends in CRLF too, so a boundary can follow directly.
    for (std::size_t at = 0; at < encoded.size(); at += 76) out += encoded.substr(at, 76) + "\r\n";
    return out;
}

// Blank lines separate paragraphs and single line feeds become <br>: "a\nb\n\nc" gives
// "<p>a<br>b</p>", a line feed and "<p>c</p>".
std::string html_of(std::string_view text) {
    std::string out = "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family: Arial\">\n<p>";
    std::size_t lines_in_paragraph = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Without a further line feed find gives npos, and the minimum turns that into the end of
        // the text.
        const auto end = std::min(text.find('\n', at), text.size());
        const auto line = text.substr(at, end - at);
        if (line.empty()) {
            // Several blank lines in a row make one break, because the counter is already 0 at the
            // second.
            if (lines_in_paragraph) out += "</p>\n<p>";
            lines_in_paragraph = 0;
        } else {
            if (lines_in_paragraph++) out += "<br>";
            for (char c : line) {
                // The signs < and > do occur in the text: quoted lines start with "> " and the
                // line above them has the sender's address in angle brackets.
                if (c == '<') out += "&lt;";
                else if (c == '>') out += "&gt;";
                else if (c == '&') out += "&amp;";
                else out.push_back(c);
            }
        }
        at = end + 1;
    }
    return out + "</p>\n</body></html>\n";
}

}  // namespace

// first_date is where the clock starts, not the date of the first letter, which comes 1 to 31
// minutes later.
BusinessMail::BusinessMail(std::uint32_t seed, std::int64_t first_date) : random_(seed), date_(first_date) {}

BusinessLetter BusinessMail::next() {
    auto& random = random_;
    // Working hours come in bursts; nights and weekends are quiet.
    date_ += 60 + static_cast<std::int64_t>(random() % 1800);
    // Counts from 0 and goes into the Message-ID and the boundaries, which keeps them distinct
    // among the letters of one object.
    const std::size_t index = count_++;

    // The first letter has nothing to answer, and the check for that comes first, so no number is
    // drawn in that case.
    const bool reply = !recent_.empty() && random() % 10 < 4;
    // Each remembered letter is equally likely. The pointer stays good through the call because
    // recent_ is not touched until the end.
    const Earlier* parent = reply ? &recent_[recent_.size() - 1 - random() % recent_.size()] : nullptr;
    // An answer keeps topic and partner of its parent, so a thread stays with one firm and one
    // matter.
    const std::size_t topic_index = parent ? parent->topic : random() % kTopics.size();
    const Topic& topic = kTopics[topic_index];
    const std::size_t partner_index = parent ? parent->partner : random() % kPartners.size();
    const Partner& partner = kPartners[partner_index];
    // Newsletters come from the firm, never from or to the owner's replies.
    const bool sent = !topic.newsletter && (parent ? parent->from.find(kOwnerAddress) == std::string::npos
                                                   : random() % 6 == 0);

    // Replaces the slots in one phrase. The numbers are drawn whether or not the phrase has the
    // slot, so each call takes equally many from random_. A slot that occurs twice in a phrase
    // gets the same value twice, but two phrases of a letter may name different numbers and dates.
    const auto fill = [&](std::string_view pattern) {
        std::string out(pattern);
        out = replace_all(out, "{num}", std::to_string(1000 + random() % 9000));
        // Thousands and units as two groups, such as "57 342". The second group starts at 100, so
        // it has three digits without padding.
        out = replace_all(out, "{sum}", std::to_string(10 + random() % 990) + " " +
                                            std::to_string(100 + random() % 900));
        // From the day of the letter up to 29 days after it.
        out = replace_all(out, "{date}", day_month(date_ + static_cast<std::int64_t>(random() % 30) * 86'400));
        out = replace_all(out, "{firm}", partner.firm);
        // The line above leaves {firm_short} alone, because its search text includes the closing
        // brace.
        out = replace_all(out, "{firm_short}", short_firm(partner.firm));
        out = replace_all(out, "{product}", pick(random, kProducts));
        out = replace_all(out, "{city}", pick(random, kCities));
        out = replace_all(out, "{month}", pick(random, kMonths));
        out = replace_all(out, "{quarter}", std::to_string(1 + random() % 4));
        return out;
    };

    Earlier letter;
    letter.message_id = std::to_string(index) + "." + std::to_string(random() % 100000) + "@" +
                        std::string(sent ? kOwnerAddress.substr(kOwnerAddress.find('@') + 1)
                                         : partner.address.substr(partner.address.find('@') + 1));
    // "Re: " is put in front once, however long the thread gets.
    letter.subject = parent ? (parent->subject.starts_with("Re: ") ? parent->subject : "Re: " + parent->subject)
                            : fill(pick(random, topic.subjects));
    // Kept in plain UTF-8, unlike the From header below, since it is searched for the owner's
    // address and printed above quotes.
    letter.from = sent ? std::string(kOwnerName) + " <" + std::string(kOwnerAddress) + ">"
                       : std::string(partner.person) + " <" + std::string(partner.address) + ">";
    letter.date = date_;
    letter.topic = topic_index;
    letter.partner = partner_index;
    // The ids of the whole thread from the oldest on: an answer to A has "<A>", and an answer to
    // that one, B, has "<A> <B>".
    if (parent) letter.references = (parent->references.empty() ? "" : parent->references + " ") + "<" +
                                    parent->message_id + ">";

    // The text: a greeting, the matter, a closing with a signature, and in a
    // reply the letter it answers quoted under it.
    std::string text;
    const std::string addressee = sent ? first_and_patronymic(partner.person) : "Анна Викторовна";
    if (parent) {
        text += fill(pick(random, kReplies)) + "\n";
        // Half of the answers add a sentence on the topic; the others are a single line above the
        // closing.
        if (random() % 2) text += fill(pick(random, topic.sentences)) + "\n";
    } else {
        text += replace_all(std::string(pick(random, kGreetings)), "{name}", addressee) + "\n\n";
        // Between 2 and 6 sentences. Each is drawn on its own, so one may occur twice.
        const std::size_t sentences = 2 + random() % 5;
        for (std::size_t i = 0; i < sentences; ++i) {
            text += fill(pick(random, topic.sentences));
            // Puts two sentences in a paragraph: a space follows the first, a blank line the
            // second.
            text += i % 2 ? "\n\n" : " ";
        }
        // For a newsletter the condition stops before the draw, which leaves random_ where it was.
        if (!topic.newsletter && random() % 3) text += fill(pick(random, kCommon)) + "\n";
    }
    text += "\n" + std::string(pick(random, kClosings)) + "\n";
    if (sent) text += std::string(kOwnerName) + "\nРуководитель отдела закупок\nООО «Корунд»\n+7 (495) 123-45-67\n";
    else text += std::string(partner.person) + "\n" + std::string(partner.position) + "\n" +
                 std::string(partner.firm) + "\n";
    if (parent) {
        text += "\n" + day_month(parent->date) + ", " + parent->from + " пишет:\n";
        std::size_t lines = 0;
        // Stops at the end of the parent's text or at the line limit, whichever comes first. Blank
        // lines are quoted as well and count towards the limit.
        for (std::size_t at = 0; at < parent->text.size() && lines < kQuotedLinesKept; ++lines) {
            const auto end = std::min(parent->text.find('\n', at), parent->text.size());
            text += "> " + parent->text.substr(at, end - at) + "\n";
            at = end + 1;
        }
    }
    // The text is remembered with its quotes and bare line feeds; encoding and CRLF are applied
    // only to copies that go into raw.
    letter.text = text;

    const std::string to = sent ? mailbox(partner.person, partner.address) : mailbox(kOwnerName, kOwnerAddress);
    std::string raw = "Return-Path: <" + std::string(sent ? kOwnerAddress : partner.address) +
                      ">\r\nDate: " + header_date(date_) + "\r\nFrom: " +
                      (sent ? mailbox(kOwnerName, kOwnerAddress) : mailbox(partner.person, partner.address)) +
                      "\r\nTo: " + to + "\r\n";
    // About a quarter of the letters the owner receives have a second addressee.
    if (!sent && random() % 4 == 0) raw += "Cc: " + mailbox("Отдел закупок", "zakupki@korund-group.ru") + "\r\n";
    raw += "Subject: " + encoded_word(letter.subject) + "\r\nMessage-ID: <" + letter.message_id + ">\r\n";
    if (parent) raw += "In-Reply-To: <" + parent->message_id + ">\r\nReferences: " + letter.references + "\r\n";
    if (topic.newsletter) raw += "List-Unsubscribe: <mailto:unsubscribe@" +
                                 std::string(partner.address.substr(partner.address.find('@') + 1)) + ">\r\n";
    // The header block is still open here. What is appended next starts with its own Content-Type
    // line and brings the blank line that ends the headers.
    raw += "MIME-Version: 1.0\r\n";

    // Headers and content together, so the same string serves as the body of a simple letter and
    // as one part of a multipart letter. About two thirds are 8bit and the rest base64, which
    // gives a reader of the letters both to decode.
    const std::string plain_part = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: " +
                                   std::string(random() % 3 ? "8bit\r\n\r\n" + crlf(text)
                                                            : "base64\r\n\r\n" + base64_lines(text));
    const std::string html_part =
        "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + crlf(html_of(text));
    std::string body_part;
    if (topic.newsletter) {
        body_part = html_part;
    } else if (random() % 10 < 3) {
        body_part = "Content-Type: multipart/alternative; boundary=\"alt-" + std::to_string(index) +
                    "\"\r\n\r\n--alt-" + std::to_string(index) + "\r\n" + plain_part + "\r\n--alt-" +
                    std::to_string(index) + "\r\n" + html_part + "\r\n--alt-" + std::to_string(index) + "--\r\n";
    } else {
        body_part = plain_part;
    }
    // Only new letters have attachments, about three in ten of those whose topic has file names.
    if (!topic.files.empty() && !parent && random() % 10 < 3) {
        const std::string name = fill(pick(random, topic.files));
        // Between 1024 and 7167 bytes. Every byte takes a draw of its own, so a change in this
        // size moves all later letters.
        std::string bytes(1024 + random() % 6144, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        // Differs from the "alt-" boundary, as a multipart/alternative body may lie inside this
        // one and its end must not be taken for the end of the letter.
        const std::string boundary = "mixed-" + std::to_string(index);
        raw += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary + "\r\n" +
               body_part + "\r\n--" + boundary + "\r\nContent-Type: application/octet-stream\r\n" +
               "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename*=UTF-8''" +
               text::percent_encode(name) + "\r\n\r\n" + base64_lines(bytes) + "--" + boundary + "--\r\n";
    } else {
        raw += body_part;
    }

    // raw is moved out and must not be used below; letter holds its own copy of the text.
    BusinessLetter out{std::move(raw), date_, sent};
    recent_.push_back(std::move(letter));
    // The oldest letter goes once there are 301. Newer threads may still name its id in their
    // references.
    if (recent_.size() > kRecentKept) recent_.pop_front();
    return out;
}

}  // namespace vrk::test
