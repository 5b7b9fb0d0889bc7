#include "services/vokt/dev/client.hpp"

#include "services/vokt/action_request.hpp"
#include "services/vokt/dev/dev_instance.hpp"

namespace services::vokt::dev {

namespace {

// Encodes the record and hands the body to the request function.
template <class R, class A>
util::Result<R> SendWithBody(util::Result<R> (*fn)(const qiz::Client&,
                                                   const std::shared_ptr<qiz::Body>&),
                             const qiz::Client& sender, const A& args) {
  VOKT_ASSIGN_OR_RETURN(auto body, JsonBody(args));
  return fn(sender, body);
}

}  // namespace

util::Result<Client> NewClient(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& endpoint, const Endpoints& fixed) {
  if (endpoint.empty()) return util::Fail("endpoint can not be empty");
  VOKT_ASSIGN_OR_RETURN(auto clients, client::NewClient(accessKeyId, secretKey, endpoint, fixed));
  Client out;
  static_cast<client::Client&>(out) = std::move(clients);
  return out;
}

util::Result<const qiz::Client*> Client::Sender() const {
  // Only reachable after SetQizClient(nullptr); refused rather than followed.
  if (!DefaultClient) return util::Fail("client can not be nil");
  return DefaultClient.get();
}

util::Result<CreateDevInstanceResult> Client::CreateDevInstance(
    const CreateDevInstanceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return SendWithBody(&dev::CreateDevInstance, *sender, args);
}

util::Result<CreateDevInstanceResult> Client::UpdateDevInstance(
    const CreateDevInstanceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return SendWithBody(&dev::UpdateDevInstance, *sender, args);
}

util::Result<ListDevInstanceResult> Client::ListDevInstance(const ListDevInstanceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return dev::ListDevInstance(*sender, args);
}

util::Result<QueryDevInstanceDetailResult> Client::QueryDevInstanceDetail(
    const QueryDevInstanceDetailArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return dev::QueryDevInstanceDetail(*sender, args);
}

util::Result<StartDevInstanceResult> Client::StartDevInstance(
    const StartDevInstanceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return dev::StartDevInstance(*sender, args);
}

util::Result<StopDevInstanceResult> Client::StopDevInstance(const StopDevInstanceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return dev::StopDevInstance(*sender, args);
}

util::Result<DeleteDevInstanceResult> Client::DeleteDevInstance(
    const DeleteDevInstanceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return dev::DeleteDevInstance(*sender, args);
}

util::Result<TimedStopDevInstanceResult> Client::TimedStopDevInstance(
    const TimedStopDevInstanceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return SendWithBody(&dev::TimedStopDevInstance, *sender, args);
}

util::Result<ListDevInstanceEventResult> Client::ListDevInstanceEvent(
    const ListDevInstanceEventArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return dev::ListDevInstanceEvent(*sender, args);
}

util::Result<CreateDevInstanceImagePackJobResult> Client::CreateDevInstanceImagePackJob(
    const CreateDevInstanceImagePackJobArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return SendWithBody(&dev::CreateDevInstanceImagePackJob, *sender, args);
}

util::Result<DevInstanceImagePackJobDetailResult> Client::DevInstanceImagePackJobDetail(
    const DevInstanceImagePackJobDetailArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return dev::DevInstanceImagePackJobDetail(*sender, args);
}

}  // namespace services::vokt::dev
