/*
 * Supplies lookup data and example documents to commands. The two templates are filled in as typed
 * records and then encoded, so their JSON follows the record types instead of handwritten text.
 * Each accessor returns a reference to a function-local static, whose initialization the language
 * keeps to a single run even when threads make the first call together.
 */
#include "cmd/tables.hpp"

#include <re2/re2.h>

#include "codec/json.hpp"
#include "services/vokt/dev/records.hpp"
#include "services/vokt/inference/v2/records.hpp"

namespace vokt::cmd {

namespace {

namespace dev = services::vokt::dev;
namespace inf = services::vokt::inference::v2;

// The records cannot fail to encode; an empty text would only stand for that impossibility.
template <class T>
std::string Indented(const T& value) {
  auto text = codec::json::EncodeIndented(value);
  return text ? *text : std::string();
}

dev::CreateDevInstanceArgs DevTemplate() {
  dev::DevInstanceConf conf;
  // A section is given a value before its members are set, since -> needs one to be present.
  conf.ResourcePool = dev::ResourcePool{};
  conf.ResourcePool->QueueName = "default";
  conf.Resources = dev::Resources{};
  conf.Resources->CPUs = 4;
  conf.Resources->Memory = 16;
  // Image and Access are present but keep their record's defaults, as no field of theirs is set.
  conf.Image = dev::Image{};
  conf.Access = dev::Access{};
  conf.ScheduleConf = dev::ScheduleConf{};
  conf.ScheduleConf->Priority = "normal";
  dev::CreateDevInstanceArgs args;
  args.Conf = std::move(conf);
  return args;
}

inf::ServiceConf ServiceTemplate() {
  inf::ServiceConf s;
  s.InstanceCount = 1;
  s.Storage.ShmSize = 10;
  inf::ContainerConf c;
  c.Name = "main";
  c.Cpus = 8;
  c.Memory = 32;
  c.AcceleratorCount = 1;
  c.Command = std::vector<std::string>{"python", "/workspace/app.py"};
  inf::PortConf port;
  port.Name = "HTTP";
  port.Port = 8000;
  c.Ports = std::vector<inf::PortConf>{port};
  c.Image.ImageType = 1;
  // c is moved from here, so its ports, image and other fields have to be complete before this
  // line.
  s.Containers = std::vector<inf::ContainerConf>{std::move(c)};
  s.Access.NetworkType = "aiGateway";
  s.Access.AiGateway.EnableAuth = true;
  s.Deploy.Schedule.Priority = "normal";
  s.Misc.GracePeriodSec = 30;
  return s;
}

}  // namespace

const std::map<int32_t, std::string>& imagePackJobStatusNames() {
  static const std::map<int32_t, std::string> names = {
      {0, "queued"}, {1, "running"}, {2, "succeeded"}, {3, "failed"}, {4, "cancelled"}};
  return names;
}

const std::string& devCreateTemplateJSON() {
  static const std::string text = Indented(DevTemplate());
  return text;
}

const std::string& serviceTemplateJSON() {
  static const std::string text = Indented(ServiceTemplate());
  return text;
}

const re2::RE2& versionPattern() {
  // The anchors make the whole text count even in a partial match: "v1.5.0" and "1.5.0" pass,
  // "v1.5" and "1.5.0-rc1" do not.
  static const re2::RE2 pattern(R"(^v?\d+\.\d+\.\d+$)");
  return pattern;
}

}  // namespace vokt::cmd
