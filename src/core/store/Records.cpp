/*
 * Maps the two record types, User and Client, to and from table rows by column name, and holds the
 * fixed lookup lists behind the project data panel. Each record pairs a column-name array with a
 * parallel array of member pointers, so the name at index i in Columns() is read or written
 * through the member at the same index. MemberOf serves single lookups, and the four transfer
 * functions walk the whole pair. The country table and the category, language and type lists are
 * function-local statics built on first call and returned by reference for the rest of the run.
 */
#include "core/store/Records.h"

#include "core/store/Mlb2.h"

namespace kestrix {

namespace {

using namespace std::string_view_literals;

// User members in record order, parallel to the column names.
constexpr std::array<std::string User::*, 19> kUserMembers = {
    &User::Project, &User::URL,     &User::Email,       &User::Junk,     &User::Type,
    &User::Fname,   &User::Lname,   &User::Description, &User::Keywords, &User::Title,
    &User::Company, &User::Phone,   &User::Address,     &User::City,     &User::State,
    &User::Zip,     &User::Country, &User::Category,    &User::Language};

// Client members in the order of Client::Columns(), not of ClientTableFields(). Only the pairing
// with Columns() has to hold: moving an entry in one array without the other would copy each value
// into the wrong member.
constexpr std::array<std::string Client::*, 9> kClientMembers = {
    &Client::Client, &Client::Address, &Client::City,  &Client::Country, &Client::Zip,
    &Client::Fname,  &Client::Lname,   &Client::Phone, &Client::Email};

// Finds the member whose column name equals `column` by a linear scan of the parallel arrays. The
// shared N in the signature makes the compiler reject a names array and a members array of
// different lengths.
template <typename Record, size_t N>
std::string* MemberOf(Record& record, const std::array<std::string_view, N>& columns,
                      const std::array<std::string Record::*, N>& members,
                      std::string_view column) {
    for (size_t i = 0; i < N; ++i) {
        // Exact, case-sensitive comparison: "email" does not find Email.
        if (columns[i] == column) {
            return &(record.*members[i]);
        }
    }
    // An unknown name, including the empty text, gives nullptr, so callers must check before
    // dereferencing.
    return nullptr;
}

}  // namespace

const std::array<std::string_view, 19>& User::Columns() {
    // A static constexpr array lives for the whole run, so the returned reference stays valid. Its
    // order must stay in step with kUserMembers.
    static constexpr std::array<std::string_view, 19> kColumns = {
        "Project"sv, "URL"sv,     "Email"sv,       "Junk"sv,     "Type"sv,
        "Fname"sv,   "Lname"sv,   "Description"sv, "Keywords"sv, "Title"sv,
        "Company"sv, "Phone"sv,   "Address"sv,     "City"sv,     "State"sv,
        "Zip"sv,     "Country"sv, "Category"sv,    "Language"sv};
    return kColumns;
}

std::string* User::Field(std::string_view column) {
    return MemberOf(*this, Columns(), kUserMembers, column);
}

// The const overload reuses the non-const lookup, which only takes an address and writes nothing,
// and hands the pointer back as const.
const std::string* User::Field(std::string_view column) const {
    return const_cast<User*>(this)->Field(column);
}

const std::array<std::string_view, 9>& Client::Columns() {
    static constexpr std::array<std::string_view, 9> kColumns = {
        "Client"sv, "Address"sv, "City"sv,  "Country"sv, "Zip"sv,
        "Fname"sv,  "Lname"sv,   "Phone"sv, "Email"sv};
    return kColumns;
}

std::string* Client::Field(std::string_view column) {
    return MemberOf(*this, Columns(), kClientMembers, column);
}

const std::string* Client::Field(std::string_view column) const {
    // Inside Client the member named Client hides the type name, so the cast has to spell the type
    // as struct Client.
    return const_cast<struct Client*>(this)->Field(column);
}

// Column order of the client file. It differs from Client::Columns(), which does no harm because
// ClientRowToRecord and ClientRecordToRow address cells by name.
const std::vector<std::string>& ClientTableFields() {
    static const std::vector<std::string> kFields = {"Client", "Address", "City",  "Country", "Zip",
                                                     "Email",  "Phone",   "Fname", "Lname"};
    return kFields;
}

// Two of these columns, Section and Date, have no User member. RowToUser never reads them and
// UserToRow never writes them, so whatever the row holds there stays as it is.
const std::vector<std::string>& UrlTableFields() {
    static const std::vector<std::string> kFields = {
        "Project", "URL",      "Email",    "Junk", "Title", "Description", "Keywords",
        "Section", "Category", "Language", "Type", "Fname", "Lname",       "Company",
        "Phone",   "Address",  "City",     "Zip",  "State", "Country",     "Date"};
    return kFields;
}

const std::vector<std::string>& LogTableFields() {
    static const std::vector<std::string> kFields = {"URL",    "Engine",   "Submitted",
                                                     "Status", "Nbsubmit", "Nbsuccess"};
    return kFields;
}

// Reads the table's current row. Every one of the 19 members is assigned, so nothing from an
// earlier row survives in `user`.
void RowToUser(const TMlb2& table, User& user) {
    const auto& columns = User::Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        // std::string_view does not convert to std::string implicitly, hence the explicit copy of
        // each column name.
        user.*kUserMembers[i] = table.Value(std::string(columns[i]));
    }
}

// Writes all 19 columns of the current row and adds no row itself, so the caller must first move
// to the row meant to receive the data.
void UserToRow(const User& user, TMlb2& table) {
    const auto& columns = User::Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        table.SetValue(std::string(columns[i]), user.*kUserMembers[i]);
    }
}

// The same walk for a client: each of the 9 members is assigned from the current row.
void ClientRowToRecord(const TMlb2& table, Client& client) {
    const auto& columns = Client::Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        client.*kClientMembers[i] = table.Value(std::string(columns[i]));
    }
}

// Writes the 9 client columns into the current row, which must already exist and be selected.
void ClientRecordToRow(const Client& client, TMlb2& table) {
    const auto& columns = Client::Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        table.SetValue(std::string(columns[i]), client.*kClientMembers[i]);
    }
}

// Pairs are kept in a fixed display order, not sorted, with United States first. The lookups below
// scan front to back, so a code or name listed twice would always resolve to its first entry.
const std::vector<Country>& CountryTable() {
    static const std::vector<Country> kCountries = {
        {"US", "United States"},
        {"AF", "Afghanistan"},
        {"AL", "Albania"},
        {"DZ", "Algeria"},
        {"AS", "American Samoa"},
        {"AD", "Andorra"},
        {"AO", "Angola"},
        {"AI", "Anguilla"},
        {"AG", "Antigua and Barbuda"},
        {"AR", "Argentina"},
        {"AM", "Armenia"},
        {"AW", "Aruba"},
        {"AU", "Australia"},
        {"AT", "Austria"},
        {"AZ", "Azerbaijan"},
        {"BS", "Bahamas"},
        {"BH", "Bahrain"},
        {"BD", "Bangladesh"},
        {"BB", "Barbados"},
        {"BY", "Belarus"},
        {"BE", "Belgium"},
        {"BZ", "Belize"},
        {"BJ", "Benin"},
        {"BM", "Bermuda"},
        {"BT", "Bhutan"},
        {"BO", "Bolivia"},
        {"BA", "Bosnia Hercegovina"},
        {"BW", "Botswana"},
        {"BV", "Bouvet Island"},
        {"BR", "Brazil"},
        {"BN", "Brunei Darussalam"},
        {"BG", "Bulgaria"},
        {"BF", "Burkina Faso"},
        {"BI", "Burundi"},
        {"KH", "Cambodia"},
        {"CM", "Cameroon"},
        {"CA", "Canada"},
        {"CV", "Cape Verde"},
        {"KY", "Cayman Islands"},
        {"CF", "Central African Republic"},
        {"TD", "Chad"},
        {"CL", "Chile"},
        {"CN", "China"},
        {"CX", "Christmas Island"},
        {"CC", "Cocos (Keeling) Islands"},
        {"CO", "Colombia"},
        {"KM", "Comoros"},
        {"CG", "Congo"},
        {"CK", "Cook Islands"},
        {"CR", "Costa Rica"},
        {"CI", "Cote d'Ivoire"},
        {"HR", "Croatia"},
        {"CU", "Cuba"},
        {"CY", "Cyprus"},
        {"CS", "Czech Republic"},
        {"DK", "Denmark"},
        {"DJ", "Djibouti"},
        {"DM", "Dominica"},
        {"DO", "Dominican Republic"},
        {"TP", "East Timor"},
        {"EC", "Ecuador"},
        {"EG", "Egypt"},
        {"SV", "El Salvador"},
        {"GQ", "Equatorial Guinea"},
        {"EE", "Estonia"},
        {"ET", "Ethiopia"},
        {"FK", "Falkland Islands"},
        {"FO", "Faroe Islands"},
        {"FJ", "Fiji"},
        {"FI", "Finland"},
        {"FR", "France"},
        {"GF", "French Guiana"},
        {"GA", "Gabon"},
        {"GM", "Gambia"},
        {"GE", "Georgia"},
        {"DE", "Germany"},
        {"GH", "Ghana"},
        {"GI", "Gibraltar"},
        {"GR", "Greece"},
        {"GL", "Greenland"},
        {"GD", "Grenada"},
        {"GP", "Guadeloupe"},
        {"GU", "Guam"},
        {"GT", "Guatemala"},
        {"GS", "Guernsey"},
        {"GN", "Guinea"},
        {"GW", "Guinea Bissau"},
        {"GY", "Guyana"},
        {"HT", "Haiti"},
        {"HM", "Heard and McDonald Islands"},
        {"HN", "Honduras"},
        {"HK", "Hong Kong"},
        {"HU", "Hungary"},
        {"IS", "Iceland"},
        {"IN", "India"},
        {"ID", "Indonesia"},
        {"IR", "Iran"},
        {"IQ", "Iraq"},
        {"IE", "Ireland"},
        {"IM", "Isle of Man"},
        {"IL", "Israel"},
        {"IT", "Italy"},
        {"JM", "Jamaica"},
        {"JP", "Japan"},
        {"JE", "Jersey"},
        {"JO", "Jordan"},
        {"KZ", "Kazakhstan"},
        {"KE", "Kenya"},
        {"KI", "Kiribati"},
        {"KP", "Korea North"},
        {"KR", "Korea South"},
        {"KW", "Kuwait"},
        {"KG", "Kyrgyzstan"},
        {"LA", "Laos"},
        {"LV", "Latvia"},
        {"LB", "Lebanon"},
        {"LS", "Lesotho"},
        {"LR", "Liberia"},
        {"LY", "Libyan Arab Jamahiriya"},
        {"LI", "Liechtenstein"},
        {"LT", "Lithuania"},
        {"LU", "Luxembourg"},
        {"MO", "Macau"},
        {"MG", "Madagascar"},
        {"MW", "Malawi"},
        {"MY", "Malaysia"},
        {"MV", "Maldives"},
        {"ML", "Mali"},
        {"MT", "Malta"},
        {"MH", "Marshall Islands"},
        {"MQ", "Martinique"},
        {"MR", "Mauritania"},
        {"MU", "Mauritius"},
        {"MX", "Mexico"},
        {"FM", "Micronesia"},
        {"MD", "Moldova"},
        {"MC", "Monaco"},
        {"MN", "Mongolia"},
        {"MS", "Montserrat"},
        {"MA", "Morocco"},
        {"MZ", "Mozambique"},
        {"MM", "Myanmar"},
        {"NA", "Namibia"},
        {"NR", "Nauru"},
        {"NP", "Nepal"},
        {"NL", "Netherlands"},
        {"AN", "Netherlands Antilles"},
        {"NC", "New Caledonia"},
        {"NZ", "New Zealand"},
        {"NI", "Nicaragua"},
        {"NE", "Niger"},
        {"NG", "Nigeria"},
        {"NU", "Niue"},
        {"NF", "Norfolk Island"},
        {"MP", "Northern Mariana Islands"},
        {"NO", "Norway"},
        {"OM", "Oman"},
        {"PK", "Pakistan"},
        {"PW", "Palau"},
        {"PA", "Panama"},
        {"PG", "Papua New Guinea"},
        {"PY", "Paraguay"},
        {"PE", "Peru"},
        {"PH", "Philippines"},
        {"PN", "Pitcairn"},
        {"PL", "Poland"},
        {"PT", "Portugal"},
        {"PR", "Puerto Rico"},
        {"QA", "Qatar"},
        {"RO", "Romania"},
        {"RU", "Russian Federation"},
        {"RW", "Rwanda"},
        {"SH", "Saint Helena"},
        {"KN", "Saint Kitts and Nevis"},
        {"LC", "Saint Lucia"},
        {"PM", "Saint Pierre and Miquelon"},
        {"VC", "Saint Vincent and the Grenadines"},
        {"WS", "Samoa"},
        {"SM", "San Marino"},
        {"ST", "Sao Tome and Principe"},
        {"SA", "Saudi Arabia"},
        {"SN", "Senegal"},
        {"SC", "Seychelles"},
        {"SL", "Sierra Leone"},
        {"SG", "Singapore"},
        {"SI", "Slovenia"},
        {"SK", "Slovakia"},
        {"SB", "Solomon Islands"},
        {"SO", "Somalia"},
        {"ZA", "South Africa"},
        {"SU", "Soviet Union"},
        {"ES", "Spain"},
        {"LK", "Sri Lanka"},
        {"SD", "Sudan"},
        {"SR", "Suriname"},
        {"SJ", "Svalbard and Jan Mayen Islands"},
        {"SZ", "Swaziland"},
        {"SE", "Sweden"},
        {"CH", "Switzerland"},
        {"SY", "Syria"},
        {"TW", "Taiwan"},
        {"TJ", "Tajikistan"},
        {"TZ", "Tanzania"},
        {"TH", "Thailand"},
        {"TG", "Togo"},
        {"TK", "Tokelau"},
        {"TO", "Tonga"},
        {"TT", "Trinidad and Tobago"},
        {"TN", "Tunisia"},
        {"TR", "Turkey"},
        {"TM", "Turkmenistan"},
        {"TC", "Turks and Caicos Islands"},
        {"TV", "Tuvalu"},
        {"UG", "Uganda"},
        {"UA", "Ukraine"},
        {"AE", "United Arab Emirates"},
        {"GB", "United Kingdom"},
        {"UY", "Uruguay"},
        {"UZ", "Uzbekistan"},
        {"VU", "Vanuatu"},
        {"VA", "Vatican City State"},
        {"VE", "Venezuela"},
        {"VN", "Vietnam"},
        {"VG", "Virgin Islands (British)"},
        {"VI", "Virgin Islands (US)"},
        {"WF", "Wallis and Futuna Islands"},
        {"EH", "Western Sahara"},
        {"YE", "Yemen"},
        {"YU", "Yugoslavia"},
        {"ZR", "Zaire"},
        {"ZM", "Zambia"},
        {"ZW", "Zimbabwe"},
    };
    return kCountries;
}

// Linear, exact, case-sensitive match on the full name: "France" gives "FR", while "france" or an
// unknown name gives the empty text.
std::string CountryNameToCode(std::string_view name) {
    for (const Country& c : CountryTable()) {
        if (c.name == name) {
            return std::string(c.code);
        }
    }
    return {};
}

// The reverse lookup, also exact: "DE" gives "Germany", and lower-case "de" gives the empty text.
std::string CountryCodeToName(std::string_view code) {
    for (const Country& c : CountryTable()) {
        if (c.code == code) {
            return std::string(c.name);
        }
    }
    return {};
}

// The same names, in the same order, as the Category side of CategoryKeys(). AddCategoryParameter
// matches the chosen category against that table, so a name added here without a key there is sent
// with an empty value.
const std::vector<std::string>& CategoryList() {
    static const std::vector<std::string> kList = {"Autos",
                                                   "Careers",
                                                   "Classifieds/Auctions",
                                                   "Computers/Internet",
                                                   "Education",
                                                   "Entertainment",
                                                   "Games",
                                                   "Health",
                                                   "Home/Real Estate",
                                                   "Lifestyle",
                                                   "Local",
                                                   "Money/Investing",
                                                   "News",
                                                   "People/Chat",
                                                   "Shopping",
                                                   "Small Business",
                                                   "Sports",
                                                   "Travel",
                                                   "Other"};
    return kList;
}

// Choices for the Language field. The chosen text is stored as it stands and reaches requests
// through the ZOVLANGUAGE placeholder.
const std::vector<std::string>& LanguageList() {
    static const std::vector<std::string> kList = {"English", "Chinese",  "Dutch",     "German",
                                                   "Italian", "Japanese", "Norwegian", "Portuguese",
                                                   "Spanish", "Swedish",  "Other"};
    return kList;
}

// Choices for the Type field, filled into requests through ZOVTYPE.
const std::vector<std::string>& TypeList() {
    static const std::vector<std::string> kList = {"Business", "Personal", "Organization"};
    return kList;
}

std::string ShortenUrl(const std::string& url) {
    constexpr size_t kLongest = 33;
    constexpr size_t kTail = 31;
    // Lengths are in bytes; a URL of 33 bytes or fewer comes back unchanged.
    if (url.size() <= kLongest) {
        return url;
    }
    // A longer URL keeps its last 31 bytes behind "...". A 40-byte URL therefore becomes 3 + 31 =
    // 34 bytes, and every shortened result has that length.
    return "..." + url.substr(url.size() - kTail);
}

}  // namespace kestrix
