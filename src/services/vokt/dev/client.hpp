// The development-instance client: the three request-core clients, and the eleven operations
// as methods that take the caller's argument record and send through DefaultClient.
//
//   VOKT_ASSIGN_OR_RETURN(auto cli, dev::NewClient(ak, sk, endpoint, fixedEndpoints));
//   auto res = cli.QueryDevInstanceDetail({.DevInstanceId = id});
//
// A method returns its result or an error, never both. A result whose Code is not empty is
// still a result: the platform reported a failure in its body, and judging it is the caller's.
#pragma once

#include <memory>
#include <string>

#include "qiz/client.hpp"
#include "services/vokt/client/client.hpp"
#include "services/vokt/dev/records.hpp"
#include "services/vokt/endpoints.hpp"
#include "util/error.hpp"

namespace services::vokt::dev {

// Carries the platform's three request-core clients (client::Client); only DefaultClient
// sends.
struct Client : client::Client {
  // DefaultClient.
  std::shared_ptr<qiz::QizClient> GetQizClient() const { return DefaultClient; }
  // Every later operation sends through c. Not synchronised: it must not overlap with
  // operations of this client.
  void SetQizClient(std::shared_ptr<qiz::QizClient> c) { DefaultClient = std::move(c); }

  // The four operations with a body write the record as compact JSON first; an encoding error
  // is returned before anything is sent.
  util::Result<CreateDevInstanceResult> CreateDevInstance(const CreateDevInstanceArgs& args) const;
  // Sends the whole document; the platform modifies the instance named by its "id".
  util::Result<CreateDevInstanceResult> UpdateDevInstance(const CreateDevInstanceArgs& args) const;
  util::Result<ListDevInstanceResult> ListDevInstance(const ListDevInstanceArgs& args) const;
  util::Result<QueryDevInstanceDetailResult> QueryDevInstanceDetail(
      const QueryDevInstanceDetailArgs& args) const;
  util::Result<StartDevInstanceResult> StartDevInstance(const StartDevInstanceArgs& args) const;
  util::Result<StopDevInstanceResult> StopDevInstance(const StopDevInstanceArgs& args) const;
  util::Result<DeleteDevInstanceResult> DeleteDevInstance(const DeleteDevInstanceArgs& args) const;
  util::Result<TimedStopDevInstanceResult> TimedStopDevInstance(
      const TimedStopDevInstanceArgs& args) const;
  util::Result<ListDevInstanceEventResult> ListDevInstanceEvent(
      const ListDevInstanceEventArgs& args) const;
  util::Result<CreateDevInstanceImagePackJobResult> CreateDevInstanceImagePackJob(
      const CreateDevInstanceImagePackJobArgs& args) const;
  util::Result<DevInstanceImagePackJobDetailResult> DevInstanceImagePackJobDetail(
      const DevInstanceImagePackJobDetailArgs& args) const;
};

// An empty endpoint fails with "endpoint can not be empty" before the keys are looked at; then
// the three request-core clients are built (an empty key fails with "accessKeyId should not be
// empty" or "secretKey should not be empty"), DefaultClient on endpoint. fixed names the
// platform's two fixed endpoints (deployment settings of the command layer).
util::Result<Client> NewClient(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& endpoint, const Endpoints& fixed);

}  // namespace services::vokt::dev
