/*
 * Joins the argument records to the request functions of dev_instance.hpp. Each method passes its
 * own clients, the address of one request function and the record to a shared helper:
 * SendWithJsonBody where that function takes an encoded body, SendThrough where it takes the
 * record itself. The dev:: prefix on those addresses is needed, because inside a method the bare
 * name would find the method of the same name. NewClient has to succeed first, as it fills the
 * clients the methods send through.
 */
#include "services/vokt/dev/client.hpp"

#include "services/vokt/action_request.hpp"
#include "services/vokt/dev/dev_instance.hpp"

namespace services::vokt::dev {

util::Result<Client> NewClient(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& endpoint, const Endpoints& fixed) {
  // Tested here because client::NewClient accepts an empty endpoint and would send to the global
  // one instead of failing.
  if (endpoint.empty()) return util::Fail("endpoint can not be empty");
  VOKT_ASSIGN_OR_RETURN(auto clients, client::NewClient(accessKeyId, secretKey, endpoint, fixed));
  Client out;
  // Only the base part is assigned. Client declares no data of its own, so this fills it
  // completely; a field added to Client would keep its default here.
  static_cast<client::Client&>(out) = std::move(clients);
  return out;
}

util::Result<CreateDevInstanceResult> Client::CreateDevInstance(
    const CreateDevInstanceArgs& args) const {
  return SendWithJsonBody(*this, &dev::CreateDevInstance, args);
}

util::Result<CreateDevInstanceResult> Client::UpdateDevInstance(
    const CreateDevInstanceArgs& args) const {
  // Shares the record and result types of CreateDevInstance, so the compiler would not notice if
  // the two function addresses were swapped.
  return SendWithJsonBody(*this, &dev::UpdateDevInstance, args);
}

util::Result<ListDevInstanceResult> Client::ListDevInstance(const ListDevInstanceArgs& args) const {
  return SendThrough(*this, &dev::ListDevInstance, args);
}

util::Result<QueryDevInstanceDetailResult> Client::QueryDevInstanceDetail(
    const QueryDevInstanceDetailArgs& args) const {
  return SendThrough(*this, &dev::QueryDevInstanceDetail, args);
}

util::Result<StartDevInstanceResult> Client::StartDevInstance(
    const StartDevInstanceArgs& args) const {
  return SendThrough(*this, &dev::StartDevInstance, args);
}

util::Result<StopDevInstanceResult> Client::StopDevInstance(const StopDevInstanceArgs& args) const {
  return SendThrough(*this, &dev::StopDevInstance, args);
}

util::Result<DeleteDevInstanceResult> Client::DeleteDevInstance(
    const DeleteDevInstanceArgs& args) const {
  return SendThrough(*this, &dev::DeleteDevInstance, args);
}

util::Result<TimedStopDevInstanceResult> Client::TimedStopDevInstance(
    const TimedStopDevInstanceArgs& args) const {
  // DelaySec and Enable are both written whatever their values, so Enable = false reaches the
  // platform as an explicit false.
  return SendWithJsonBody(*this, &dev::TimedStopDevInstance, args);
}

util::Result<ListDevInstanceEventResult> Client::ListDevInstanceEvent(
    const ListDevInstanceEventArgs& args) const {
  return SendThrough(*this, &dev::ListDevInstanceEvent, args);
}

util::Result<CreateDevInstanceImagePackJobResult> Client::CreateDevInstanceImagePackJob(
    const CreateDevInstanceImagePackJobArgs& args) const {
  return SendWithJsonBody(*this, &dev::CreateDevInstanceImagePackJob, args);
}

util::Result<DevInstanceImagePackJobDetailResult> Client::DevInstanceImagePackJobDetail(
    const DevInstanceImagePackJobDetailArgs& args) const {
  return SendThrough(*this, &dev::DevInstanceImagePackJobDetail, args);
}

}  // namespace services::vokt::dev
