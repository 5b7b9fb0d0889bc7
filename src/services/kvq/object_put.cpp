// Object puts from data in memory.
#include "services/kvq/client.hpp"

#include "qiz/body.hpp"

namespace services::kvq {

util::Result<std::string> Client::PutObjectFromBytes(const std::string& bucket,
                                                     const std::string& key, std::string data,
                                                     const api::PutObjectArgs* args,
                                                     const api::Options& options) const {
  // nullopt means the caller has no context to pass. data is moved on, so the bytes are not copied
  // again here.
  return PutObjectFromBytesWithContext(std::nullopt, bucket, key, std::move(data), args, options);
}

util::Result<std::string> Client::PutObjectFromBytesWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    std::string data, const api::PutObjectArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  // Must come before the body is built: the next step reads EnableCalcMd5 from the context, and
  // options applied later could not affect it. A failure here returns before anything is put.
  VOKT_TRY(handleClientOptions(context, options));
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromBytesV2(std::move(data), context.EnableCalcMd5));
  VOKT_ASSIGN_OR_RETURN(
      auto put, api::PutObject(*this, bucket, key, std::move(body), args, &context, options));
  // Only the string of the pair is returned. A member is not moved implicitly, hence the
  // std::move.
  return std::move(put.first);
}

}  // namespace services::kvq
