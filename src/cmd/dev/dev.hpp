// The dev command group: development instances, created from a document or flags, listed,
// shown, started, stopped (now or on a timer), committed to an image, updated, exported and
// deleted. Each subcommand keeps a record of its flags; its handler is the record's run.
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

// --- Lifecycle ---------------------------------------------------------------------------------

struct DevDeleteCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  util::Status run(cli::Io& io, const std::string& devID) const;
};
struct DevPowerOnCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  util::Status run(cli::Io& io, const std::string& devID) const;
};
struct DevPowerOffCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  util::Status run(cli::Io& io, const std::string& devID) const;
};
std::unique_ptr<cli::Command> NewDevDeleteCmd(Context& c);
std::unique_ptr<cli::Command> NewDevPowerOnCmd(Context& c);
std::unique_ptr<cli::Command> NewDevPowerOffCmd(Context& c);

// --- List and get ------------------------------------------------------------------------------

struct DevListCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  int pageNo = 1;
  int pageSize = 50;
  std::string resourcePoolID, queueName, queryKey, queryVal, nameFilter, status, orderBy, order;
  bool onlyMyDevs = false;

  void addFlags();
  util::Status run(cli::Io& io);
};
struct DevGetCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string output;

  util::Status run(cli::Io& io, const std::string& devID) const;
  void renderTable(std::ostream& out, const api::QueryDevInstanceDetailResult& reply) const;
};
std::unique_ptr<cli::Command> NewDevListCmd(Context& c);
std::unique_ptr<cli::Command> NewDevGetCmd(Context& c);
void renderDevList(std::ostream& out,
                   const std::vector<std::optional<api::DevInstanceBrief>>& instances);

// --- Events, image packing, timed stop ---------------------------------------------------------

struct DevEventsCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  int pageNo = 1;
  int pageSize = 10;
  std::string startTime, endTime, eventType, message;
  bool interactive = false;

  util::Status run(cli::Io& io, const std::string& devID);
};
struct DevCommitCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string imageName, imageTag, registry, namespace_, username, password;

  util::Status run(cli::Io& io, const std::string& devID) const;
};
struct ImageListCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string imagePackJobID;

  util::Status run(cli::Io& io, const std::string& devID) const;
};
struct DevTimedStopCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  int32_t delaySec = 0;
  bool enable = true;

  util::Status run(cli::Io& io, const std::string& devID) const;
};
std::unique_ptr<cli::Command> NewDevEventsCmd(Context& c);
std::unique_ptr<cli::Command> NewDevCommitCmd(Context& c);
std::unique_ptr<cli::Command> NewImageListCmd(Context& c);
std::unique_ptr<cli::Command> NewDevTimedStopCmd(Context& c);
void renderDevEvents(std::ostream& out, const std::vector<std::optional<api::Event>>& events);

// Image pack job statuses by code: 0 queued, 1 running, 2 succeeded, 3 failed, 4 cancelled.
const std::map<int32_t, std::string>& imagePackJobStatusNames();
std::string imagePackJobStatusText(int32_t code);

// --- Create --------------------------------------------------------------------------------

struct DevCreateCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string devConf, name, resourcePoolID, resourcePoolName, resourcePoolType, queueName,
      imageURL;
  int32_t cpu = 0, memory = 0;
  std::string acceleratorType;
  int32_t acceleratorCount = 0;
  std::string priority, workspaceDir, startCmd;
  std::vector<std::string> envs;
  bool sshEnable = false;
  std::string sshRSAPubKey, wuqID, creator, creatorID;
  int32_t jmrCapacity = 0;
  std::string jmrMountPath = "/home/work";
  int32_t shmSize = 0;
  std::vector<std::string> portInfos, volumnConfs;

  void addFlags();
  util::Status run(cli::Io& io);
  util::Result<api::CreateDevInstanceArgs> buildArgs() const;
  util::Status applyFlagOverrides(api::CreateDevInstanceArgs& args) const;

 private:
  util::Result<api::CreateDevInstanceArgs> readDocument(const std::string& path) const;
  util::Result<api::CreateDevInstanceArgs> flagArgs() const;
  bool changed(std::string_view flag) const;
};
std::unique_ptr<cli::Command> NewDevCreateCmd(Context& c);

// One --port-info value: name, port, access port.
util::Result<std::tuple<std::string, int32_t, int32_t>> parsePortInfoSpec(std::string_view text);
// One --volumn-confs value.
util::Result<api::VolumnConf> parseVolumnConfSpec(std::string_view text);
// Completes the creator from the profile's user name (the profile read afresh) and the creator
// id from the identity service; returns (creator, creatorId).
util::Result<std::pair<std::string, std::string>> resolveCreatorIdentity(Context& ctx,
                                                                         std::string creator,
                                                                         std::string creatorId);

// --- Template, export, update --------------------------------------------------------------

struct DevCreateTemplateCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string path;
  std::string format = "json";

  util::Status run(cli::Io& io) const;
};
struct DevExportCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string output;
  std::string format = "json";

  util::Status run(cli::Io& io, const std::string& devID) const;
};
struct DevUpdateCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string file;

  util::Status run(cli::Io& io, const std::string& devID) const;
};
std::unique_ptr<cli::Command> NewDevCreateTemplateCmd(Context& c);
std::unique_ptr<cli::Command> NewDevExportCmd(Context& c);
std::unique_ptr<cli::Command> NewDevUpdateCmd(Context& c);

// The starting documents that `dev template` writes: JSON (no final line break) and YAML.
const std::string& devCreateTemplateJSON();
extern const char* const devCreateTemplateYAML;

// The registry password of a document or detail replaced by the mask, for printing.
void maskSecrets(std::optional<api::DevInstanceConf>& conf);
bool holdsSecret(const std::optional<api::DevInstanceConf>& conf);

}  // namespace vokt::cmd::dev
