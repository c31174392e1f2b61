// Requests built per second: a target's template filled from a URL record,
// its category parameter appended and the whole form-encoded, as a run does
// for every ticked target. The copy-only case is the floor the real work is
// measured against.
#include <benchmark/benchmark.h>

#include <string>

#include "core/submit/RequestBuilder.h"

namespace {

// Fills every field the template uses, with values holding spaces, an apostrophe, '&', ':', '$',
// '(', ')' and '+', so form-encoding has characters to escape.
kestrix::User Record() {
    kestrix::User u;
    u.Project = "Acme Outdoor";
    u.URL = "http://www.acme-outdoor.test/shop/index.html";
    u.Email = "sales@acme-outdoor.test";
    u.Junk = "links@acme-outdoor.test";
    u.Type = "Business";
    u.Fname = "Margaret";
    u.Lname = "O'Connell";
    u.Title = "Acme Outdoor - Tents, Backpacks & Hiking Gear";
    u.Description =
        "Family run outdoor shop since 1987: tents, sleeping bags, backpacks, boots and "
        "hiking gear at fair prices. Free shipping over $50, 30-day returns.";
    u.Keywords = "tents,backpacks,hiking boots,sleeping bags,camping gear,outdoor shop";
    u.Company = "Acme Outdoor Ltd.";
    u.Phone = "+1 (541) 555-0188";
    u.Address = "1200 Riverside Drive, Suite 4";
    u.City = "Eugene";
    u.State = "OR";
    u.Zip = "97401";
    u.Country = "US";
    u.Category = "Shopping";
    u.Language = "English";
    return u;
}

// Form body whose ZOV-prefixed tokens FillPlaceholders replaces with the record's fields; its
// literal parts already use '+' for spaces.
const std::string kTemplate =
    "url=ZOVURL&title=ZOVTITLE&description=ZOVDESCR&keywords=ZOVKEYWORDS&email=ZOVEMAIL"
    "&name=ZOVFNAME+ZOVLNAME&company=ZOVCOMPANY&phone=ZOVPHONE&address=ZOVADDRESS&city=ZOVCITY"
    "&state=ZOVSTATE&zip=ZOVZIP&country=ZOVCOUNTRY&lang=ZOVLANGUAGE&agree=yes&submit=Add+URL";

// Passed with user.Category ("Shopping") to AddCategoryParameter; it stays the same every
// iteration, so each run does identical work.
const std::string kCategoryMap =
    "&ZOVCATEGORYNAME=cat&ZOVAUTOS=101&ZOVCAREERS=102&ZOVCLASS=103&ZOVCOMP=104&ZOVEDU=105"
    "&ZOVENTER=106&ZOVGAMES=107&ZOVHEALTH=108&ZOVHOME=109&ZOVLIFESTYLE=110&ZOVLOCAL=111"
    "&ZOVMONEY=112&ZOVNEWS=113&ZOVPEOPLE=114&ZOVSHOPPING=115&ZOVSMALLBUS=116&ZOVSPORTS=117"
    "&ZOVTRAVEL=118&ZOVOTHER=119";

// DoNotOptimize on the copy keeps the compiler from dropping the allocation being measured.
void BM_CopyOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::string request = kTemplate;
        benchmark::DoNotOptimize(request);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyOnly);

// The record is built once outside the loop, so its construction is not timed; both steps run on a
// fresh string every iteration.
void BM_FillRequest(benchmark::State& state) {
    const kestrix::User user = Record();
    for (auto _ : state) {
        std::string request = kestrix::FillPlaceholders(kTemplate, user);
        request = kestrix::AddCategoryParameter(request, kCategoryMap, user.Category);
        benchmark::DoNotOptimize(request);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillRequest);

void BM_EncodeRequest(benchmark::State& state) {
    const kestrix::User user = Record();
    // Request is built once, so only EncodeRequest is timed; bytes per second counts the input
    // request, not the encoded output.
    const std::string request = kestrix::AddCategoryParameter(
        kestrix::FillPlaceholders(kTemplate, user), kCategoryMap, user.Category);
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrix::EncodeRequest(request));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.size()));
}
BENCHMARK(BM_EncodeRequest);

// All three steps per iteration, comparable with the sum of BM_FillRequest and BM_EncodeRequest.
void BM_BuildAndEncode(benchmark::State& state) {
    const kestrix::User user = Record();
    for (auto _ : state) {
        std::string request = kestrix::FillPlaceholders(kTemplate, user);
        request = kestrix::AddCategoryParameter(request, kCategoryMap, user.Category);
        benchmark::DoNotOptimize(kestrix::EncodeRequest(request));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildAndEncode);

}  // namespace

// Parses Google Benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
