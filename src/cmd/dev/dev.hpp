// The dev command group: development instances, created from a document or flags, listed,
// shown, started, stopped (now or on a timer), committed to an image, updated, exported and
// deleted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "services/vokt/dev/records.hpp"
#include "util/error.hpp"

namespace vokt::cmd::dev {

namespace api = services::vokt::dev;

std::unique_ptr<cli::Command> NewDevCommand(Context& c);

// The subcommands. Each keeps its flags and its argument in an options record of its own and runs
// a function of the context, that record and the streams.
std::unique_ptr<cli::Command> NewDevCreateCmd(Context& c);
std::unique_ptr<cli::Command> NewDevCreateTemplateCmd(Context& c);
std::unique_ptr<cli::Command> NewDevListCmd(Context& c);
std::unique_ptr<cli::Command> NewDevGetCmd(Context& c);
std::unique_ptr<cli::Command> NewDevUpdateCmd(Context& c);
std::unique_ptr<cli::Command> NewDevDeleteCmd(Context& c);
std::unique_ptr<cli::Command> NewDevPowerOnCmd(Context& c);
std::unique_ptr<cli::Command> NewDevPowerOffCmd(Context& c);
std::unique_ptr<cli::Command> NewDevTimedStopCmd(Context& c);
std::unique_ptr<cli::Command> NewDevCommitCmd(Context& c);
std::unique_ptr<cli::Command> NewImageListCmd(Context& c);
std::unique_ptr<cli::Command> NewDevEventsCmd(Context& c);
std::unique_ptr<cli::Command> NewDevExportCmd(Context& c);

void renderDevList(std::ostream& out,
                   const std::vector<std::optional<api::DevInstanceBrief>>& instances);
void renderDevEvents(std::ostream& out, const std::vector<std::optional<api::Event>>& events);

// Image pack job statuses by code: 0 queued, 1 running, 2 succeeded, 3 failed, 4 cancelled.
const std::map<int32_t, std::string>& imagePackJobStatusNames();
std::string imagePackJobStatusText(int32_t code);

// One --port-info value: name, port, access port.
util::Result<std::tuple<std::string, int32_t, int32_t>> parsePortInfoSpec(std::string_view text);
// One --volumn-confs value.
util::Result<api::VolumnConf> parseVolumnConfSpec(std::string_view text);
// Completes the creator from the profile's user name (the profile read afresh) and the creator
// id from the identity service; returns (creator, creatorId).
util::Result<std::pair<std::string, std::string>> resolveCreatorIdentity(Context& ctx,
                                                                         std::string creator,
                                                                         std::string creatorId);

// The starting documents that `dev template` writes: JSON (no final line break) and YAML.
const std::string& devCreateTemplateJSON();
extern const char* const devCreateTemplateYAML;

// The registry password of a document or detail replaced by the mask, for printing.
void maskSecrets(std::optional<api::DevInstanceConf>& conf);
bool holdsSecret(const std::optional<api::DevInstanceConf>& conf);

}  // namespace vokt::cmd::dev
