// SPDX-License-Identifier: Apache-2.0
#include "cli/backup_command.h"

#include <charconv>
#include <cstdio>

#include "app/backup_image.h"
#include "app/device_list.h"
#include "base/path_text.h"
#include "cli/backup_file.h"
#include "cli/device_choice.h"
#include "cli/image_file_advice.h"
#include "cli/json_line.h"
#include "cli/shell_word.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"

namespace tavelin::cli {
namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// A decimal count or a 0x hexadecimal one; nullopt for anything else.
std::optional<std::uint64_t> ParseLength(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

nlohmann::ordered_json IdentityOrNull(const std::optional<IdentityBlock>& identity) {
    return identity ? nlohmann::ordered_json(FormatIdentityBytes(*identity))
                    : nlohmann::ordered_json(nullptr);
}

// Said when the backup's identity is not the one the controller reported before its entry;
// "" when they agree or there is nothing to compare.
std::string IdentityNote(const ReadResult& result, const std::optional<IdentityBlock>& held) {
    if (result.wasBootloader) return "";
    if (!held)
        return "the backup ends before 0x2046 and holds no identity block, so a check will "
               "refuse it as an image; back up a longer range to restore it with `update`.";
    if (held->bytes == result.before.bytes) return "";
    return "the backup's identity block (" + FormatIdentityBytes(*held) +
           ") differs from the one the controller reported before its bootloader (" +
           FormatIdentityBytes(result.before) + "); the backup holds what its flash holds.";
}

}  // namespace

CLI::App* BackupCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("backup", "Read a controller's firmware into an image file");
    sub->add_option("OUT", m_out, "The image file to write (OUT.bin)")->required();
    CLI::Option* like = sub->add_option("--like", m_like, "Read the range this image would erase")
                            ->type_name("IMAGE.bin");
    CLI::Option* length =
        sub->add_option("--length", m_length, "Read from 0x1800 up to N (decimal or 0x hex)")
            ->type_name("N")
            ->excludes(like);
    like->excludes(length);
    m_deviceOption = sub->add_option("--device", m_device,
                                     "List position or port of the controller (see `list`)")
                         ->default_val("0")
                         ->check(DeviceChoiceValidator());
    sub->add_flag("--force", m_force, "Replace OUT if it exists");
    sub->add_flag("--json", m_json, "Report as JSON, one object per line");
    return sub;
}

bool BackupCommand::ChooseRange(FlashRange& range) const {
    if (m_like.empty() && m_length.empty()) {
        PrintError("backup needs the range to read: --like IMAGE or --length N.");
        return false;
    }
    std::optional<std::uint64_t> end;
    if (!m_like.empty()) {
        if (const std::string problem = ImagePathProblem(m_like); !problem.empty()) {
            PrintError(problem);
            return false;
        }
        const FileBytes image = ReadWholeFile(PathFromUtf8(m_like));
        if (!image.Ok()) {
            PrintError("cannot read " + m_like + ", the image that gives the range.");
            return false;
        }
        end = image.bytes.size();
    } else {
        end = ParseLength(m_length);
    }
    range = end ? AppAreaUpTo(*end) : FlashRange{};
    if (range.Length() == 0 || range.end > static_cast<std::uint64_t>(isp::kFlashAddressLimit)) {
        PrintError("the range to read must end above 0x1800 and at most at 0x1000000 (" +
                   (m_like.empty() ? "--length " + m_length : m_like) + ").");
        return false;
    }
    return true;
}

std::string BackupCommand::RetryCommand() const {
    std::string command = "tavelin-cli backup " + ShellWord(m_out);
    command += m_like.empty() ? " --length " + m_length : " --like " + ShellWord(m_like);
    return command + (m_force ? " --force" : "");
}

int BackupCommand::Run(const GlobalOptions& options) {
    FlashRange range;
    if (!ChooseRange(range)) return kExitUsage;
    const std::vector<OtherFile> others{{PathFromUtf8(m_like), "the image of --like"},
                                        {PathFromUtf8(options.scenarioFile), "the scenario file"},
                                        {PathFromUtf8(options.captureFile), "the capture file"}};
    if (const std::string problem = BackupPathProblem(PathFromUtf8(m_out), others, m_force);
        !problem.empty()) {
        PrintError("cannot back up: " + problem + ".");
        return kExitUsage;
    }
    int openFailure = kExitUsage;
    const std::unique_ptr<Session> session = Session::OpenOrReport(options, openFailure, m_like);
    if (!session) return openFailure;
    EventPrinter printer(m_json, session->Progress());
    const ReadRequest request{m_device, m_deviceOption->count() > 0, range, RetryCommand()};
    const ReadResult result = RunReadSession(*session, printer, request);
    if (!result.ran) return session->Finish(result.exitCode);
    if (!result.outcome.succeeded)
        return session->Finish(ReportFailedRead(result, m_json, "backup", "written", false));
    return session->Finish(Write(result));
}

int BackupCommand::Write(const ReadResult& result) const {
    const std::vector<std::uint8_t> image = BackupImage(result.range, result.outcome.bytes);
    std::string error;
    const bool written = WriteBackupFile(PathFromUtf8(m_out), image, error);
    const std::optional<IdentityBlock> held = BackupIdentity(result.range, result.outcome.bytes);
    const std::string note = IdentityNote(result, held);
    if (m_json) {
        nlohmann::ordered_json fields{
            {"written", written},
            {"file", m_out},
            {"start", Hex(result.range.start)},
            {"end", Hex(result.range.end)},
            {"identity", IdentityOrNull(held)},
            {"identity_before", result.wasBootloader ? nlohmann::ordered_json(nullptr)
                                                     : IdentityOrNull(result.before)},
            {"note",
             note.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(note)}};
        if (!written) fields["error"] = error;
        PrintJsonLine("backup", std::move(fields));
    }
    if (!written) {
        PrintError(error + "; the controller was not changed.");
        return kExitOutputFailed;
    }
    if (!m_json)
        std::printf("Backup of \"%s\" written to %s: flash %s up to %s.\n",
                    result.productText.c_str(), m_out.c_str(), Hex(result.range.start).c_str(),
                    Hex(result.range.end).c_str());
    if (!note.empty()) PrintError(note);
    return kExitSuccess;
}

}  // namespace tavelin::cli
