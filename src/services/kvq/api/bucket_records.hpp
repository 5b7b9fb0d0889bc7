// Wire records of the bucket and account operations: listings, bucket creation, location and
// access control lists, the bucket configuration sub-resources, the user quota and the share
// link.
//
// A member written with OmitEmpty is left out when it holds "", 0, false, an empty list or map or
// an absent record; a record held by value is always written. Result records derive from
// ResponseCommon, whose request id, debug id and status come from the reply, never from JSON.
// Integers are signed 64-bit, as the service sends them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "services/kvq/api/multipart.hpp"  // OwnerType, PrefixType: shared with the upload listings
#include "services/kvq/api/request.hpp"

namespace services::kvq::api {

// ---------------------------------------------------------------------------------------------
// Listings.

struct BucketSummaryType {
  std::string Name;
  std::string Location;
  std::string CreationDate;
  std::string LccLocation;
  bool EnableDedicated = false;
  bool EnableMultiAz = false;
};
VOKT_RECORD(BucketSummaryType,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Location, "location"),
    VOKT_FIELD(CreationDate, "creationDate"),
    VOKT_FIELD(LccLocation, "lccLocation", codec::OmitEmpty),
    VOKT_FIELD(EnableDedicated, "enableDedicated", codec::OmitEmpty),
    VOKT_FIELD(EnableMultiAz, "enableMultiAz", codec::OmitEmpty));

struct ListBucketsResult : ResponseCommon {
  OwnerType Owner;
  std::vector<BucketSummaryType> Buckets;
};
VOKT_RECORD(ListBucketsResult,
    VOKT_FIELD(Owner, "owner"),
    VOKT_FIELD(Buckets, "buckets"));

// Arguments of the object listings; they travel as query keys, never as JSON.
struct ListObjectsArgs {
  std::string Delimiter;
  std::string Marker;
  int64_t MaxKeys = 0;
  std::string Prefix;
  std::string VersionIdMarker;  // version listing only
};

struct ObjectSummaryType {
  std::string Key;
  std::string LastModified;
  std::string ETag;
  int64_t Size = 0;
  std::string StorageClass;
  OwnerType Owner;
  std::string VersionId;
  bool IsLatest = false;
  bool DeleteMarker = false;
};
VOKT_RECORD(ObjectSummaryType,
    VOKT_FIELD(Key, "key"),
    VOKT_FIELD(LastModified, "lastModified"),
    VOKT_FIELD(ETag, "eTag"),
    VOKT_FIELD(Size, "size"),
    VOKT_FIELD(StorageClass, "storageClass"),
    VOKT_FIELD(Owner, "owner"),
    VOKT_FIELD(VersionId, "versionId", codec::OmitEmpty),
    VOKT_FIELD(IsLatest, "isLatest", codec::OmitEmpty),
    VOKT_FIELD(DeleteMarker, "deleteMarker", codec::OmitEmpty));

struct ListObjectsResult : ResponseCommon {
  std::string Name;
  std::string Prefix;
  std::string Delimiter;
  std::string Marker;
  std::string NextMarker;
  std::string NextVersionidMarker;
  int64_t MaxKeys = 0;
  bool IsTruncated = false;
  std::vector<ObjectSummaryType> Contents;
  std::vector<PrefixType> CommonPrefixes;
};
VOKT_RECORD(ListObjectsResult,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Prefix, "prefix"),
    VOKT_FIELD(Delimiter, "delimiter"),
    VOKT_FIELD(Marker, "marker"),
    VOKT_FIELD(NextMarker, "nextMarker", codec::OmitEmpty),
    VOKT_FIELD(NextVersionidMarker, "nextVersionidMarker", codec::OmitEmpty),
    VOKT_FIELD(MaxKeys, "maxKeys"),
    VOKT_FIELD(IsTruncated, "isTruncated"),
    VOKT_FIELD(Contents, "contents"),
    VOKT_FIELD(CommonPrefixes, "commonPrefixes"));

// ---------------------------------------------------------------------------------------------
// Creation and location.

struct PutBucketArgs {
  std::string TagList;  // sent as the header "x-qiz-tag-list", never in the body
  bool EnableMultiAz = false;
  std::string LccLocation;
  bool EnableDedicated = false;
  std::string MetaType;
};
VOKT_RECORD(PutBucketArgs,
    VOKT_FIELD(TagList, codec::NoJson),
    VOKT_FIELD(EnableMultiAz, "enableMultiAz"),
    VOKT_FIELD(LccLocation, "lccLocation", codec::OmitEmpty),
    VOKT_FIELD(EnableDedicated, "enableDedicated", codec::OmitEmpty),
    VOKT_FIELD(MetaType, "metaType", codec::OmitEmpty));

struct LocationType {
  std::string LocationConstraint;
};
VOKT_RECORD(LocationType, VOKT_FIELD(LocationConstraint, "locationConstraint"));

// ---------------------------------------------------------------------------------------------
// Access control lists (of buckets and of objects).

struct GranteeType {
  std::string Id;
};
VOKT_RECORD(GranteeType, VOKT_FIELD(Id, "id"));

// The same two members serve the referer and the user-agent conditions.
struct AclRefererType {
  std::vector<std::string> StringLike;
  std::vector<std::string> StringEquals;
};
VOKT_RECORD(AclRefererType,
    VOKT_FIELD(StringLike, "stringLike", codec::OmitEmpty),
    VOKT_FIELD(StringEquals, "stringEquals", codec::OmitEmpty));

struct AclUserAgentType {
  std::vector<std::string> StringLike;
  std::vector<std::string> StringEquals;
};
VOKT_RECORD(AclUserAgentType,
    VOKT_FIELD(StringLike, "stringLike", codec::OmitEmpty),
    VOKT_FIELD(StringEquals, "stringEquals", codec::OmitEmpty));

struct AclTimeCond {
  std::string DateLessThan;
  std::string DateLessThanEquals;
  std::string DateGreaterThan;
  std::string DateGreaterThanEquals;
};
VOKT_RECORD(AclTimeCond,
    VOKT_FIELD(DateLessThan, "dateLessThan", codec::OmitEmpty),
    VOKT_FIELD(DateLessThanEquals, "dateLessThanEquals", codec::OmitEmpty),
    VOKT_FIELD(DateGreaterThan, "dateGreaterThan", codec::OmitEmpty),
    VOKT_FIELD(DateGreaterThanEquals, "dateGreaterThanEquals", codec::OmitEmpty));

struct AclCondType {
  std::vector<std::string> IpAddress;
  std::vector<std::string> NotIpAddress;
  AclRefererType Referer;
  bool SecureTransport = false;
  AclTimeCond CurrentTime;
  AclUserAgentType UserAgent;
  std::vector<std::string> VpcId;
};
VOKT_RECORD(AclCondType,
    VOKT_FIELD(IpAddress, "ipAddress", codec::OmitEmpty),
    VOKT_FIELD(NotIpAddress, "notIpAddress", codec::OmitEmpty),
    VOKT_FIELD(Referer, "referer"),
    VOKT_FIELD(SecureTransport, "secureTransport", codec::OmitEmpty),
    VOKT_FIELD(CurrentTime, "currentTime"),
    VOKT_FIELD(UserAgent, "userAgent"),
    VOKT_FIELD(VpcId, "vpcId", codec::OmitEmpty));

struct GrantType {
  std::vector<GranteeType> Grantee;
  std::vector<std::string> Permission;
  std::vector<std::string> Resource;
  std::vector<std::string> NotResource;
  AclCondType Condition;
  std::string Effect;
};
VOKT_RECORD(GrantType,
    VOKT_FIELD(Grantee, "grantee"),
    VOKT_FIELD(Permission, "permission"),
    VOKT_FIELD(Resource, "resource", codec::OmitEmpty),
    VOKT_FIELD(NotResource, "notResource", codec::OmitEmpty),
    VOKT_FIELD(Condition, "condition"),
    VOKT_FIELD(Effect, "effect", codec::OmitEmpty));

struct AclOwnerType {
  std::string Id;
};
VOKT_RECORD(AclOwnerType, VOKT_FIELD(Id, "id"));

struct GetBucketAclResult : ResponseCommon {
  std::vector<GrantType> AccessControlList;
  AclOwnerType Owner;
};
VOKT_RECORD(GetBucketAclResult,
    VOKT_FIELD(AccessControlList, "accessControlList"),
    VOKT_FIELD(Owner, "owner"));

struct PutBucketAclArgs {
  std::vector<GrantType> AccessControlList;
};
VOKT_RECORD(PutBucketAclArgs, VOKT_FIELD(AccessControlList, "accessControlList"));

// ---------------------------------------------------------------------------------------------
// Logging.

struct PutBucketLoggingArgs {
  std::string TargetBucket;
  std::string TargetPrefix;
};
VOKT_RECORD(PutBucketLoggingArgs,
    VOKT_FIELD(TargetBucket, "targetBucket"),
    VOKT_FIELD(TargetPrefix, "targetPrefix"));

struct GetBucketLoggingResult : ResponseCommon {
  std::string Status;
  std::string TargetBucket;
  std::string TargetPrefix;
};
VOKT_RECORD(GetBucketLoggingResult,
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(TargetBucket, "targetBucket", codec::OmitEmpty),
    VOKT_FIELD(TargetPrefix, "targetPrefix", codec::OmitEmpty));

// ---------------------------------------------------------------------------------------------
// Lifecycle.

struct LifecycleConditionTimeType {
  std::string DateGreaterThan;
};
VOKT_RECORD(LifecycleConditionTimeType, VOKT_FIELD(DateGreaterThan, "dateGreaterThan"));

struct LifecycleObjectSizeType {
  int64_t MinSize = 0;
  int64_t MaxSize = 0;
};
VOKT_RECORD(LifecycleObjectSizeType,
    VOKT_FIELD(MinSize, "minSize", codec::OmitEmpty),
    VOKT_FIELD(MaxSize, "maxSize", codec::OmitEmpty));

struct LifecycleConditionType {
  LifecycleConditionTimeType Time;
  LifecycleObjectSizeType ObjectSize;
  std::map<std::string, std::string> Tag;
};
VOKT_RECORD(LifecycleConditionType,
    VOKT_FIELD(Time, "time"),
    VOKT_FIELD(ObjectSize, "objectSize"),
    VOKT_FIELD(Tag, "tag", codec::OmitEmpty));

struct LifecycleActionType {
  std::string Name;
  std::string StorageClass;
};
VOKT_RECORD(LifecycleActionType,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(StorageClass, "storageClass", codec::OmitEmpty));

struct lifecycleNotRule {
  std::string Resource;
  std::map<std::string, std::string> Tag;
};
VOKT_RECORD(lifecycleNotRule,
    VOKT_FIELD(Resource, "resource", codec::OmitEmpty),
    VOKT_FIELD(Tag, "tag", codec::OmitEmpty));

struct LifecycleRuleType {
  std::string Id;
  std::string Status;
  std::vector<std::string> Resource;
  LifecycleConditionType Condition;
  LifecycleActionType Action;
  std::string ExpiredObjectDeleteMarker;
  lifecycleNotRule Not;
};
VOKT_RECORD(LifecycleRuleType,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Resource, "resource"),
    VOKT_FIELD(Condition, "condition"),
    VOKT_FIELD(Action, "action"),
    VOKT_FIELD(ExpiredObjectDeleteMarker, "ExpiredObjectDeleteMarker", codec::OmitEmpty),
    VOKT_FIELD(Not, "not"));

struct GetBucketLifecycleResult : ResponseCommon {
  std::vector<LifecycleRuleType> Rule;
};
VOKT_RECORD(GetBucketLifecycleResult,
    VOKT_FIELD(Rule, "rule"));

// ---------------------------------------------------------------------------------------------
// Storage class and encryption.

struct StorageClassType {
  std::string StorageClass;
};
VOKT_RECORD(StorageClassType, VOKT_FIELD(StorageClass, "storageClass"));

struct BucketEncryptionType {
  std::string EncryptionAlgorithm;
};
VOKT_RECORD(BucketEncryptionType, VOKT_FIELD(EncryptionAlgorithm, "encryptionAlgorithm"));

// ---------------------------------------------------------------------------------------------
// Replication.

struct BucketReplicationDescriptor {
  std::string Bucket;
  std::string StorageClass;
  std::string Prefix;
};
VOKT_RECORD(BucketReplicationDescriptor,
    VOKT_FIELD(Bucket, "bucket", codec::OmitEmpty),
    VOKT_FIELD(StorageClass, "storageClass", codec::OmitEmpty),
    VOKT_FIELD(Prefix, "prefix", codec::OmitEmpty));

// One replication rule; the put's body, the get's reply and an entry of the rule list.
struct BucketReplicationType : ResponseCommon {
  std::string Id;
  std::string Status;
  std::vector<std::string> Resource;
  std::vector<std::string> NotIncludeResource;
  std::string ReplicateDeletes;
  std::optional<BucketReplicationDescriptor> Destination;
  std::optional<BucketReplicationDescriptor> ReplicateHistory;
  int64_t CreateTime = 0;
  std::string DestRegion;
};
VOKT_RECORD(BucketReplicationType,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Resource, "resource"),
    VOKT_FIELD(NotIncludeResource, "notIncludeResource", codec::OmitEmpty),
    VOKT_FIELD(ReplicateDeletes, "replicateDeletes"),
    VOKT_FIELD(Destination, "destination", codec::OmitEmpty),
    VOKT_FIELD(ReplicateHistory, "replicateHistory", codec::OmitEmpty),
    VOKT_FIELD(CreateTime, "createTime"),
    VOKT_FIELD(DestRegion, "destRegion"));

using PutBucketReplicationArgs = BucketReplicationType;
using GetBucketReplicationResult = BucketReplicationType;

struct ListBucketReplicationResult : ResponseCommon {
  std::vector<BucketReplicationType> Rules;
};
VOKT_RECORD(ListBucketReplicationResult,
    VOKT_FIELD(Rules, "rules"));

struct GetBucketReplicationProgressResult : ResponseCommon {
  std::string Status;
  double HistoryReplicationPercent = 0;
  std::string LatestReplicationTime;
};
VOKT_RECORD(GetBucketReplicationProgressResult,
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(HistoryReplicationPercent, "historyReplicationPercent"),
    VOKT_FIELD(LatestReplicationTime, "latestReplicationTime"));

// ---------------------------------------------------------------------------------------------
// Static website, CORS, copyright protection, trash.

struct PutBucketStaticWebsiteArgs : ResponseCommon {
  std::string Index;
  std::string NotFound;
};
VOKT_RECORD(PutBucketStaticWebsiteArgs,
    VOKT_FIELD(Index, "index"),
    VOKT_FIELD(NotFound, "notFound"));

using GetBucketStaticWebsiteResult = PutBucketStaticWebsiteArgs;

struct BucketCORSType {
  std::vector<std::string> AllowedOrigins;
  std::vector<std::string> AllowedMethods;
  std::vector<std::string> AllowedHeaders;
  std::vector<std::string> AllowedExposeHeaders;
  int64_t MaxAgeSeconds = 0;
};
VOKT_RECORD(BucketCORSType,
    VOKT_FIELD(AllowedOrigins, "allowedOrigins"),
    VOKT_FIELD(AllowedMethods, "allowedMethods"),
    VOKT_FIELD(AllowedHeaders, "allowedHeaders", codec::OmitEmpty),
    VOKT_FIELD(AllowedExposeHeaders, "allowedExposeHeaders", codec::OmitEmpty),
    VOKT_FIELD(MaxAgeSeconds, "maxAgeSeconds", codec::OmitEmpty));

struct PutBucketCorsArgs {
  std::vector<BucketCORSType> CorsConfiguration;
};
VOKT_RECORD(PutBucketCorsArgs, VOKT_FIELD(CorsConfiguration, "corsConfiguration"));

struct GetBucketCorsResult : ResponseCommon {
  std::vector<BucketCORSType> CorsConfiguration;
};
VOKT_RECORD(GetBucketCorsResult,
    VOKT_FIELD(CorsConfiguration, "corsConfiguration"));

struct CopyrightProtectionType {
  std::vector<std::string> Resource;
};
VOKT_RECORD(CopyrightProtectionType, VOKT_FIELD(Resource, "resource"));

struct PutBucketTrashReq {
  std::string TrashDir;
};
VOKT_RECORD(PutBucketTrashReq, VOKT_FIELD(TrashDir, "trashDir"));

struct GetBucketTrashResult : ResponseCommon {
  std::string TrashDir;
};
VOKT_RECORD(GetBucketTrashResult,
    VOKT_FIELD(TrashDir, "trashDir"));

// ---------------------------------------------------------------------------------------------
// Event notifications.

struct EncryptionKey {
  std::string Key;
};
VOKT_RECORD(EncryptionKey, VOKT_FIELD(Key, "key", codec::OmitEmpty));

struct PutBucketNotificationAppsSt {
  std::string Id;
  std::string EventUrl;
  std::string XVars;
  std::string Wuf;
  std::string XParams;
};
VOKT_RECORD(PutBucketNotificationAppsSt,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(EventUrl, "eventUrl"),
    VOKT_FIELD(XVars, "xVars"),
    VOKT_FIELD(Wuf, "wuf"),
    VOKT_FIELD(XParams, "xParams"));

struct NotificationContentTypeSt {
  std::vector<std::string> Extensions;
  std::vector<std::string> MimeTypes;
};
VOKT_RECORD(NotificationContentTypeSt,
    VOKT_FIELD(Extensions, "extensions", codec::OmitEmpty),
    VOKT_FIELD(MimeTypes, "mimeTypes", codec::OmitEmpty));

struct NotificationQuotaSt {
  int64_t QuotaDay = 0;
  double QuotaSec = 0;
};
VOKT_RECORD(NotificationQuotaSt,
    VOKT_FIELD(QuotaDay, "quotaDay", codec::OmitEmpty),
    VOKT_FIELD(QuotaSec, "quotaSec", codec::OmitEmpty));

struct PutBucketNotificationSt {
  std::string Id;
  std::string Name;
  std::string AppId;
  std::string Status;
  EncryptionKey Encryption;
  std::vector<std::string> Resources;
  std::vector<std::string> Events;
  std::vector<PutBucketNotificationAppsSt> Apps;
  NotificationContentTypeSt ContentType;
  NotificationQuotaSt Quota;
};
VOKT_RECORD(PutBucketNotificationSt,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(AppId, "appId"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Encryption, "encryption"),
    VOKT_FIELD(Resources, "resources"),
    VOKT_FIELD(Events, "events"),
    VOKT_FIELD(Apps, "apps"),
    VOKT_FIELD(ContentType, "contentType"),
    VOKT_FIELD(Quota, "quota"));

struct PutBucketNotificationReq : ResponseCommon {
  std::vector<PutBucketNotificationSt> Notifications;
};
VOKT_RECORD(PutBucketNotificationReq,
    VOKT_FIELD(Notifications, "notifications"));

// ---------------------------------------------------------------------------------------------
// Back-to-source mirroring.

struct HeaderPair {
  std::string HeaderName;
  std::string HeaderValue;
};
VOKT_RECORD(HeaderPair,
    VOKT_FIELD(HeaderName, "headerName"),
    VOKT_FIELD(HeaderValue, "headerValue"));

struct MirrorConfigurationRule {
  std::string Prefix;
  std::string SourceUrl;
  bool PassQueryString = false;
  std::string Mode;
  std::string StorageClass;
  std::vector<std::string> PassHeaders;
  std::vector<std::string> IgnoreHeaders;
  std::vector<HeaderPair> CustomHeaders;
  std::string BackSourceUrl;
  std::string Resource;
  std::string Suffix;
  std::string FixedKey;
  std::string PrefixReplace;
  std::string Version;
};
VOKT_RECORD(MirrorConfigurationRule,
    VOKT_FIELD(Prefix, "prefix", codec::OmitEmpty),
    VOKT_FIELD(SourceUrl, "sourceUrl"),
    VOKT_FIELD(PassQueryString, "passQuerystring"),
    VOKT_FIELD(Mode, "mode"),
    VOKT_FIELD(StorageClass, "storageClass"),
    VOKT_FIELD(PassHeaders, "passHeaders"),
    VOKT_FIELD(IgnoreHeaders, "ignoreHeaders"),
    VOKT_FIELD(CustomHeaders, "customHeaders"),
    VOKT_FIELD(BackSourceUrl, "backSourceUrl"),
    VOKT_FIELD(Resource, "resource"),
    VOKT_FIELD(Suffix, "suffix"),
    VOKT_FIELD(FixedKey, "fixedKey"),
    VOKT_FIELD(PrefixReplace, "prefixReplace"),
    VOKT_FIELD(Version, "version"));

struct PutBucketMirrorArgs : ResponseCommon {
  std::vector<MirrorConfigurationRule> BucketMirroringConfiguration;
};
VOKT_RECORD(PutBucketMirrorArgs,
    VOKT_FIELD(BucketMirroringConfiguration, "bucketMirroringConfiguration"));

// ---------------------------------------------------------------------------------------------
// Bucket tags: the put and the get spell the keys differently.

struct Tag {
  std::string TagKey;
  std::string TagValue;
};
VOKT_RECORD(Tag,
    VOKT_FIELD(TagKey, "tagKey"),
    VOKT_FIELD(TagValue, "tagValue"));

struct PutBucketTagArgs {
  std::vector<Tag> Tags;
};
VOKT_RECORD(PutBucketTagArgs, VOKT_FIELD(Tags, "tags"));

struct BucketTag {
  std::string TagKey;
  std::string TagValue;
};
VOKT_RECORD(BucketTag,
    VOKT_FIELD(TagKey, "tag_key"),
    VOKT_FIELD(TagValue, "tag_value"));

struct GetBucketTagResult : ResponseCommon {
  std::vector<BucketTag> Tags;
};
VOKT_RECORD(GetBucketTagResult,
    VOKT_FIELD(Tags, "tag"));

// ---------------------------------------------------------------------------------------------
// Versioning, inventory, quota, request payment.

struct BucketVersioningArgs : ResponseCommon {
  std::string Status;
};
VOKT_RECORD(BucketVersioningArgs,
    VOKT_FIELD(Status, "status"));

struct InventoryDestination {
  std::string TargetBucket;
  std::string TargetPrefix;
  std::string Format;
};
VOKT_RECORD(InventoryDestination,
    VOKT_FIELD(TargetBucket, "targetBucket"),
    VOKT_FIELD(TargetPrefix, "targetPrefix", codec::OmitEmpty),
    VOKT_FIELD(Format, "format"));

struct BucketInventoryRule {
  std::string Id;
  std::string Status;
  std::vector<std::string> Resource;
  std::string Schedule;
  InventoryDestination Destination;
  int64_t MonthlyDate = 0;
  std::string IncObjectVersions;
};
VOKT_RECORD(BucketInventoryRule,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Resource, "resource"),
    VOKT_FIELD(Schedule, "schedule"),
    VOKT_FIELD(Destination, "destination"),
    VOKT_FIELD(MonthlyDate, "monthlyDate", codec::OmitEmpty),
    VOKT_FIELD(IncObjectVersions, "includedObjectVersions", codec::OmitEmpty));

// Only the rule travels; the record itself is never encoded.
struct PutBucketInventoryArgs : ResponseCommon {
  BucketInventoryRule Rule;
};

struct ListBucketInventoryResult : ResponseCommon {
  std::vector<BucketInventoryRule> RuleList;
};
VOKT_RECORD(ListBucketInventoryResult,
    VOKT_FIELD(RuleList, "inventoryRuleList"));

struct BucketQuotaArgs : ResponseCommon {
  int64_t MaxObjectCount = 0;
  int64_t MaxCapacityMegaBytes = 0;
};
VOKT_RECORD(BucketQuotaArgs,
    VOKT_FIELD(MaxObjectCount, "maxObjectCount"),
    VOKT_FIELD(MaxCapacityMegaBytes, "maxCapacityMegaBytes"));

struct RequestPaymentArgs : ResponseCommon {
  std::string RequestPayment;
};
VOKT_RECORD(RequestPaymentArgs,
    VOKT_FIELD(RequestPayment, "requestPayment"));

// ---------------------------------------------------------------------------------------------
// Object lock.

struct InitBucketObjectLockArgs {
  int64_t RetentionDays = 0;
};
VOKT_RECORD(InitBucketObjectLockArgs, VOKT_FIELD(RetentionDays, "RetentionDays"));

struct BucketObjectLockResult : ResponseCommon {
  std::string LockStatus;
  int64_t CreateDate = 0;
  int64_t ExpirationDate = 0;
  int64_t RetentionDays = 0;
};
VOKT_RECORD(BucketObjectLockResult,
    VOKT_FIELD(LockStatus, "lockStatus"),
    VOKT_FIELD(CreateDate, "createDate"),
    VOKT_FIELD(ExpirationDate, "expirationDate"),
    VOKT_FIELD(RetentionDays, "retentionDays"));

struct ExtendBucketObjectLockArgs {
  int64_t ExtendRetentionDays = 0;
};
VOKT_RECORD(ExtendBucketObjectLockArgs, VOKT_FIELD(ExtendRetentionDays, "extendRetentionDays"));

// ---------------------------------------------------------------------------------------------
// Account: user quota and share links.

struct UserQuotaArgs : ResponseCommon {
  int64_t MaxBucketCount = 0;
  int64_t MaxCapacityMegaBytes = 0;
};
VOKT_RECORD(UserQuotaArgs,
    VOKT_FIELD(MaxBucketCount, "maxBucketCount"),
    VOKT_FIELD(MaxCapacityMegaBytes, "maxCapacityMegaBytes"));

struct KvqShareLinkArgs {
  std::string Bucket;
  std::string Endpoint;
  std::string Prefix;
  std::string ShareCode;
  int64_t DurationSeconds = 0;
};
VOKT_RECORD(KvqShareLinkArgs,
    VOKT_FIELD(Bucket, "bucket"),
    VOKT_FIELD(Endpoint, "endpoint"),
    VOKT_FIELD(Prefix, "prefix"),
    VOKT_FIELD(ShareCode, "shareCode"),
    VOKT_FIELD(DurationSeconds, "durationSeconds"));

struct KvqShareResBody {
  std::string ShareUrl;
  int64_t LinkExpireTime = 0;
  std::string ShareCode;
};
VOKT_RECORD(KvqShareResBody,
    VOKT_FIELD(ShareUrl, "shareUrl"),
    VOKT_FIELD(LinkExpireTime, "linkExpireTime"),
    VOKT_FIELD(ShareCode, "shareCode"));

}  // namespace services::kvq::api
