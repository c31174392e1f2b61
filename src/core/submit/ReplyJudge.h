#pragma once
// Judging a target's reply and recording the result in the submission log.

#include <string>

#include "core/engines/EngineDatabase.h"
#include "core/store/Records.h"

namespace kestrix {

class TMlb2;

// Status words written to the log.
inline constexpr const char* kStatusSuccess = "Success";
inline constexpr const char* kStatusFailed = "Failed";
inline constexpr const char* kStatusValidate = "Validate";

struct Outcome {
    std::string LineSuffix;  // behind the target's name in the finished list
    std::string Status;      // the log's status word
    bool Success = false;    // counted as a success in the run's counters
};

// The marker of a target without success texts, judged by error texts.
inline constexpr const char* kNoSuccessText = "--";

// Judges `body`. The target's success texts are filled with the record's
// data first; an empty success text is never found. A target whose first
// success text is "--" is judged by the table of error texts, the last one
// found deciding. `reason` is the client's reason text, shown behind a
// failure unless it is "OK", empty or "0".
Outcome JudgeReply(const Engine& target, const User& user, const std::string& body,
                   const std::string& reason);

// Records one judged submission in the log table: the first row of the
// engine and URL gets today's date, the status and raised counts; without
// such a row one is appended. The caller saves the table afterwards.
// Counts that are not decimal numbers are taken as 0, so a damaged cell is
// repaired by the next submission rather than stopping the run.
void UpdateLog(TMlb2& log, const std::string& engineName, const std::string& url,
               const std::string& status, const std::string& today);

// File name of the page that keeps an unsuccessful reply: name, " - ", url,
// ".html", with each of \ / : * ? < > | replaced by "-".
std::string DetailsPageName(const std::string& name, const std::string& url);

}  // namespace kestrix
