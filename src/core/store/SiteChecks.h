#pragma once
// The "Check data" advice over the site data shown on the project data panel.

#include <string>

namespace kestrix {

// The whole HTML notice listing every problem found, in rule order; the empty
// text when nothing is wrong (the caller then shows the service's hint 16).
// Lengths are counted in bytes.
std::string CheckSiteData(const std::string& url, const std::string& email,
                          const std::string& ffaEmail, const std::string& title,
                          const std::string& description, const std::string& keywords);

}  // namespace kestrix
