// The whole numbers of the key=value list flags read one way in the dev and the service group:
// a port, an access port and a volume capacity accept or refuse the same texts, with the same
// value.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "cmd/dev/dev.hpp"
#include "cmd/service/service.hpp"

namespace {

namespace dev = vokt::cmd::dev;
namespace service = vokt::cmd::service;

TEST(DevServiceNumbers, OneRuleForEveryIntegerOfBothGroups) {
  struct Case {
    std::string text;
    std::optional<int32_t> value;  // nullopt: refused
  };
  const Case cases[] = {
      {"8888", 8888},
      {"+8888", 8888},  // an optional sign, as the integer flags and YAML numbers have it
      {"-5", -5},
      {"007", 7},
      {"2147483647", 2147483647},
      {"+2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"++5", std::nullopt},
      {"--5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1.5", std::nullopt},
      {"8 8", std::nullopt},
      {"8a", std::nullopt},
      {"\xef\xbc\x98", std::nullopt},  // a full-width digit eight
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);

    auto devPort = dev::parsePortInfoSpec("name=j,port=" + c.text + ",access-port=1");
    auto devAccess = dev::parsePortInfoSpec("name=j,port=1,accessPort=" + c.text);
    auto svcPort = service::parseServicePortSpec("name=h,port=" + c.text);
    auto devCap = dev::parseVolumnConfSpec("type=jmr,mount=/m,capacity=" + c.text);
    auto svcCap = service::parseServiceVolumnSpec("type=jmr,mount=/m,capacity=" + c.text);

    // Every reading of the text gives the same verdict and, when taken, the same number.
    auto expectRefused = [&](const auto& res, const std::string& message) {
      EXPECT_FALSE(res.has_value()) << "accepted, wanted: " << message;
      if (!res) {
        EXPECT_EQ(res.error().message(), message);
      }
    };
    if (!c.value) {
      expectRefused(devPort, "--port-info port must be integer: " + c.text);
      expectRefused(devAccess, "--port-info access-port must be integer: " + c.text);
      expectRefused(svcPort, "--ports port must be integer: " + c.text);
      expectRefused(devCap, "--volumn-confs type=jmr must include capacity (GB, positive integer)");
      expectRefused(svcCap, "--volumns type=jmr capacity must be a positive integer");
      continue;
    }
    EXPECT_TRUE(devPort && std::get<1>(*devPort) == *c.value);
    EXPECT_TRUE(devAccess && std::get<2>(*devAccess) == *c.value);
    EXPECT_TRUE(svcPort && svcPort->Port == *c.value);
    // A capacity must also be positive; both groups agree on that as well.
    EXPECT_EQ(devCap.has_value(), *c.value > 0);
    EXPECT_EQ(svcCap.has_value(), *c.value > 0);
    if (devCap && svcCap) {
      EXPECT_TRUE(devCap->JMR && devCap->JMR->Capacity == *c.value);
      EXPECT_TRUE(svcCap->first.Jmr && svcCap->first.Jmr->Capacity == *c.value);
    }
  }
}

}  // namespace
