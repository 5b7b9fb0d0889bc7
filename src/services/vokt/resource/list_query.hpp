// The query of the pool list and the queue list, which filter and page alike.
#pragma once

#include <string>

#include "qiz/request_builder.hpp"

namespace services::vokt::resource {

// Adds the filters that are set, then the page and its size. A page or size of 0 or less becomes
// 1 or 10 and is written back, so that the caller sees the page that was asked for.
template <class ListRequest>
void WithListQuery(qiz::RequestBuilder& builder, ListRequest& args) {
  if (args.PageNo <= 0) args.PageNo = 1;
  if (args.PageSize <= 0) args.PageSize = 10;
  builder.WithQueryParamFilter("keywordType", args.KeywordType)
      .WithQueryParamFilter("keyword", args.Keyword)
      .WithQueryParamFilter("orderBy", args.OrderBy)
      .WithQueryParamFilter("order", args.Order)
      .WithQueryParam("pageNo", std::to_string(args.PageNo))
      .WithQueryParam("pageSize", std::to_string(args.PageSize));
}

}  // namespace services::vokt::resource
