// The request functions of the inference-service API that act on a service's instances (pods);
// conventions as in service.hpp.
#pragma once

#include "qiz/client.hpp"
#include "services/vokt/inference/v2/records.hpp"
#include "util/error.hpp"

namespace services::vokt::inference::v2 {

// GET "DescribeServicePods"; "serviceId" always.
util::Result<ListPodResult> ListPod(const qiz::Client& cli, const ListPodArgs& args);
// POST "DisableServicePod"; "serviceId", "instanceId" and "block" ("true"/"false") always.
util::Result<BlockPodResult> BlockPod(const qiz::Client& cli, const BlockPodArgs& args);
// POST "DeleteServicePod"; "serviceId" and "instanceId" always.
util::Result<DeletePodResult> DeletePod(const qiz::Client& cli, const DeletePodArgs& args);
// GET "DescribeServicePodGroups"; "serviceId" always.
util::Result<ListPodGroupsResult> ListPodGroups(const qiz::Client& cli,
                                                const ListPodGroupsArgs& args);

}  // namespace services::vokt::inference::v2
