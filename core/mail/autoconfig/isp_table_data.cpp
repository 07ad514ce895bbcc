// The built-in table of mail providers: the IMAP and SMTP servers that each
// provider publishes for its mail domains (and for the MX host domains it
// serves), in the JSON form that isp_table.cpp reads. Smaller than a full
// provider database: the common Russian and international services.
#include "core/mail/autoconfig/isp_table.hpp"

namespace vrk::mail {

std::string_view builtin_isp_document() {
    // Domains are written in lower case because email_domain_lower() lowers the address's domain
    // before a lookup. Each spelling needs its own item, since a sub-domain does not match its
    // parent, and a domain listed twice belongs to the earlier entry. Providers with different
    // servers per region need separate entries, as "zoho.com" and "zoho.eu" have. An MX tail may
    // be longer than two labels: "hosting.reg.ru" is tried before "reg.ru", so listing the longer
    // form does not claim the shorter one. "password":false marks a provider that takes OAuth
    // sign-in only; the Outlook entry is the one that has it.
    static constexpr std::string_view kDocument =
        R"json({"source":"built-in: providers' published IMAP and SMTP settings, compiled by hand","entries":[
{"name":"Яндекс","domains":["yandex.ru","yandex.com","ya.ru","yandex.by","yandex.kz","yandex.ua","yandex.uz","yandex.com.tr","yandex.az","yandex.com.am","yandex.com.ge","yandex.co.il","yandex.ee","yandex.lt","yandex.lv","yandex.md","yandex.tj","yandex.tm","narod.ru","yandex.net"],"imap":["imap.yandex.ru",993],"smtp":["smtp.yandex.ru",465],"password":true},
{"name":"Mail.ru","domains":["mail.ru","inbox.ru","list.ru","bk.ru","internet.ru","xmail.ru","mail.ua","vk.com","vk.ru"],"imap":["imap.mail.ru",993],"smtp":["smtp.mail.ru",465],"password":true},
{"name":"Gmail","domains":["gmail.com","googlemail.com","google.com"],"imap":["imap.gmail.com",993],"smtp":["smtp.gmail.com",465],"password":true},
{"name":"Рамблер","domains":["rambler.ru","lenta.ru","autorambler.ru","myrambler.ru","ro.ru","rambler.ua"],"imap":["imap.rambler.ru",993],"smtp":["smtp.rambler.ru",465],"password":true},
{"name":"Outlook","domains":["outlook.com","hotmail.com","live.com","msn.com","passport.com","outlook.ru","hotmail.ru","live.ru","hotmail.co.uk","hotmail.fr","hotmail.de","hotmail.it","hotmail.es","live.co.uk","live.fr","live.de","live.it","outlook.de","outlook.fr","outlook.es","outlook.it","windowslive.com","office365.com"],"imap":["outlook.office365.com",993],"smtp":["smtp.office365.com",587],"password":false},
{"name":"Yahoo","domains":["yahoo.com","ymail.com","rocketmail.com","yahoo.co.uk","yahoo.fr","yahoo.de","yahoo.it","yahoo.es","yahoo.ca","yahoo.com.au","yahoo.co.in","yahoo.co.jp","yahoodns.net"],"imap":["imap.mail.yahoo.com",993],"smtp":["smtp.mail.yahoo.com",465],"password":true},
{"name":"AOL","domains":["aol.com","aim.com","aol.co.uk","aol.de","aol.fr"],"imap":["imap.aol.com",993],"smtp":["smtp.aol.com",465],"password":true},
{"name":"iCloud","domains":["icloud.com","me.com","mac.com"],"imap":["imap.mail.me.com",993],"smtp":["smtp.mail.me.com",587],"password":true},
{"name":"Zoho Mail","domains":["zoho.com","zohomail.com"],"imap":["imap.zoho.com",993],"smtp":["smtp.zoho.com",465],"password":true},
{"name":"Zoho Mail EU","domains":["zoho.eu","zohomail.eu"],"imap":["imap.zoho.eu",993],"smtp":["smtp.zoho.eu",465],"password":true},
{"name":"Fastmail","domains":["fastmail.com","fastmail.fm","fastmail.net","fastmail.org","fastmail.us","messagingengine.com"],"imap":["imap.fastmail.com",993],"smtp":["smtp.fastmail.com",465],"password":true},
{"name":"GMX","domains":["gmx.net","gmx.de","gmx.at","gmx.ch","gmx.eu","gmx.li"],"imap":["imap.gmx.net",993],"smtp":["mail.gmx.net",465],"password":true},
{"name":"GMX.com","domains":["gmx.com","gmx.us","gmx.co.uk","gmx.fr","gmx.es"],"imap":["imap.gmx.com",993],"smtp":["mail.gmx.com",465],"password":true},
{"name":"WEB.DE","domains":["web.de"],"imap":["imap.web.de",993],"smtp":["smtp.web.de",587],"password":true},
{"name":"mail.com","domains":["mail.com","email.com","usa.com","post.com","consultant.com","engineer.com","europe.com","asia.com"],"imap":["imap.mail.com",993],"smtp":["smtp.mail.com",587],"password":true},
{"name":"T-Online","domains":["t-online.de","magenta.de"],"imap":["secureimap.t-online.de",993],"smtp":["securesmtp.t-online.de",465],"password":true},
{"name":"Posteo","domains":["posteo.de","posteo.net","posteo.eu","posteo.org"],"imap":["posteo.de",993],"smtp":["posteo.de",465],"password":true},
{"name":"mailbox.org","domains":["mailbox.org"],"imap":["imap.mailbox.org",993],"smtp":["smtp.mailbox.org",465],"password":true},
{"name":"UKR.NET","domains":["ukr.net"],"imap":["imap.ukr.net",993],"smtp":["smtp.ukr.net",465],"password":true},
{"name":"Seznam","domains":["seznam.cz","email.cz","post.cz","spoluzaci.cz"],"imap":["imap.seznam.cz",993],"smtp":["smtp.seznam.cz",465],"password":true},
{"name":"Wirtualna Polska","domains":["wp.pl"],"imap":["imap.wp.pl",993],"smtp":["smtp.wp.pl",465],"password":true},
{"name":"Interia","domains":["interia.pl","interia.eu","poczta.fm"],"imap":["poczta.interia.pl",993],"smtp":["poczta.interia.pl",465],"password":true},
{"name":"o2.pl","domains":["o2.pl","tlen.pl","go2.pl"],"imap":["poczta.o2.pl",993],"smtp":["poczta.o2.pl",465],"password":true},
{"name":"Libero","domains":["libero.it","inwind.it","iol.it","blu.it"],"imap":["imapmail.libero.it",993],"smtp":["smtp.libero.it",465],"password":true},
{"name":"Virgilio","domains":["virgilio.it","alice.it","tin.it","tim.it"],"imap":["in.virgilio.it",993],"smtp":["out.virgilio.it",465],"password":true},
{"name":"Orange","domains":["orange.fr","wanadoo.fr"],"imap":["imap.orange.fr",993],"smtp":["smtp.orange.fr",465],"password":true},
{"name":"Free","domains":["free.fr"],"imap":["imap.free.fr",993],"smtp":["smtp.free.fr",465],"password":true},
{"name":"La Poste","domains":["laposte.net"],"imap":["imap.laposte.net",993],"smtp":["smtp.laposte.net",465],"password":true},
{"name":"Comcast","domains":["comcast.net"],"imap":["imap.comcast.net",993],"smtp":["smtp.comcast.net",587],"password":true},
{"name":"QQ Mail","domains":["qq.com","foxmail.com"],"imap":["imap.qq.com",993],"smtp":["smtp.qq.com",465],"password":true},
{"name":"NetEase 163","domains":["163.com"],"imap":["imap.163.com",993],"smtp":["smtp.163.com",465],"password":true},
{"name":"NetEase 126","domains":["126.com"],"imap":["imap.126.com",993],"smtp":["smtp.126.com",465],"password":true},
{"name":"Naver","domains":["naver.com"],"imap":["imap.naver.com",993],"smtp":["smtp.naver.com",587],"password":true},
{"name":"Rediffmail","domains":["rediffmail.com"],"imap":["imap.rediffmail.com",993],"smtp":["smtp.rediffmail.com",465],"password":true},
{"name":"Timeweb","domains":["timeweb.ru"],"imap":["imap.timeweb.ru",993],"smtp":["smtp.timeweb.ru",465],"password":true},
{"name":"Beget","domains":["beget.com","beget.ru"],"imap":["imap.beget.com",993],"smtp":["smtp.beget.com",465],"password":true},
{"name":"REG.RU","domains":["hosting.reg.ru"],"imap":["mail.hosting.reg.ru",993],"smtp":["mail.hosting.reg.ru",465],"password":true}
]})json";
    // The view points into a string literal, which lives as long as the program, so callers may
    // keep it without copying. The raw literal lets the JSON quotes stand unescaped and ends at
    // the first )json" sequence, which therefore must not occur inside an entry. Line breaks
    // between entries belong to the text and are plain JSON white space, but the last entry must
    // have no comma after it: a document that cannot be parsed gives an empty index, and discovery
    // would then lose all providers at once, not just the broken one.
    return kDocument;
}

}  // namespace vrk::mail
