#pragma once
// The current URL's site data (User) and the current project's contact data
// (Client), the built-in country table and the fixed lists of the project
// data panel.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

class TMlb2;

// One URL's site data; every member is named after its URL table column.
struct User {
    std::string Project, URL, Email, Junk, Type, Fname, Lname, Description, Keywords, Title,
        Company, Phone, Address, City, State, Zip, Country, Category, Language;

    // The 19 column names, in record order.
    static const std::array<std::string_view, 19>& Columns();
    // The member of a column name; nullptr for an unknown name.
    std::string* Field(std::string_view column);
    const std::string* Field(std::string_view column) const;
};

// One project's contact data; Client is the project name.
struct Client {
    std::string Client, Address, City, Country, Zip, Fname, Lname, Phone, Email;

    static const std::array<std::string_view, 9>& Columns();
    std::string* Field(std::string_view column);
    const std::string* Field(std::string_view column) const;
};

// Columns of the tables, in file order.
const std::vector<std::string>& ClientTableFields();  // 9
const std::vector<std::string>& UrlTableFields();     // 21
const std::vector<std::string>& LogTableFields();     // 6

// Row <-> record transfers by column name. A value of an unset slot or of a
// table without current row reads as the empty text.
void RowToUser(const TMlb2& table, User& user);
void UserToRow(const User& user, TMlb2& table);
void ClientRowToRecord(const TMlb2& table, Client& client);
void ClientRecordToRow(const Client& client, TMlb2& table);

struct Country {
    std::string_view code;
    std::string_view name;
};
// The 232 pairs in their fixed order (United States first).
const std::vector<Country>& CountryTable();
std::string CountryNameToCode(std::string_view name);
std::string CountryCodeToName(std::string_view code);

const std::vector<std::string>& CategoryList();  // 19 names
const std::vector<std::string>& LanguageList();  // 11 names
const std::vector<std::string>& TypeList();      // 3 names

// "..." and the last 31 characters for a URL longer than 33 characters.
std::string ShortenUrl(const std::string& url);

}  // namespace kestrix
