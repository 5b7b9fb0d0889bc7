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
  // One entry of ListBucketsResult::Buckets.
  std::string Name;
  std::string Location;
  std::string CreationDate;
  std::string LccLocation;
  // This flag and the next start as false, so a caller can't tell an explicit false from a value
  // that was never set.
  bool EnableDedicated = false;
  bool EnableMultiAz = false;
};
// Only declares the record to the codec. Its JSON keys come from a matching VOKT_RECORD_DEF, as
// multipart.cpp gives for the upload records, so a member added here also needs an entry in that
// table to travel.
VOKT_RECORD_DECL(BucketSummaryType);

// One Owner covers the whole list. The buckets carry none of their own, unlike ObjectSummaryType,
// which has one per entry.
struct ListBucketsResult : ResponseCommon {
  OwnerType Owner;
  std::vector<BucketSummaryType> Buckets;
};
VOKT_RECORD_DECL(ListBucketsResult);

// Arguments of the object listings; they travel as query keys, never as JSON.
struct ListObjectsArgs {
  // No VOKT_RECORD_DECL follows this struct, because the codec has no part in building a query.
  std::string Delimiter;
  std::string Marker;
  int64_t MaxKeys = 0;
  std::string Prefix;
  std::string VersionIdMarker;  // version listing only
};

// One listed object, or one version of it. VersionId, IsLatest and DeleteMarker tell versions of
// the same Key apart, so code that indexes a version listing needs Key and VersionId together.
struct ObjectSummaryType {
  std::string Key;
  std::string LastModified;
  std::string ETag;
  // Signed 64-bit, so sizes beyond 2147483647, where a signed 32-bit integer stops, still fit.
  int64_t Size = 0;
  std::string StorageClass;
  OwnerType Owner;
  std::string VersionId;
  bool IsLatest = false;
  bool DeleteMarker = false;
};
VOKT_RECORD_DECL(ObjectSummaryType);

// One page of a listing; Prefix, Delimiter, Marker and MaxKeys mirror ListObjectsArgs. While
// IsTruncated is true, the next page is asked for with Marker set to NextMarker, and in a version
// listing with VersionIdMarker set to NextVersionidMarker. Test IsTruncated to find the end, not
// an empty Contents, since a page may hold CommonPrefixes alone.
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
VOKT_RECORD_DECL(ListObjectsResult);

// ---------------------------------------------------------------------------------------------
// Creation and location.

struct PutBucketArgs {
  // To stay out of the body a member needs codec::NoJson in the field table, as the header-borne
  // members of CompleteMultipartUploadResult have. An ordinary key there would put the tags in the
  // JSON as well.
  std::string TagList;  // sent as the header "x-qiz-tag-list", never in the body
  bool EnableMultiAz = false;
  std::string LccLocation;
  bool EnableDedicated = false;
  std::string MetaType;
};
VOKT_RECORD_DECL(PutBucketArgs);

// Has no ResponseCommon base, so this record by itself carries no request id or status.
struct LocationType {
  std::string LocationConstraint;
};
VOKT_RECORD_DECL(LocationType);

// ---------------------------------------------------------------------------------------------
// Access control lists (of buckets and of objects).

struct GranteeType {
  // Wrapped in a record of its own, so GrantType::Grantee travels as a list of objects, not of
  // bare strings.
  std::string Id;
};
VOKT_RECORD_DECL(GranteeType);

// The same two members serve the referer and the user-agent conditions.
struct AclRefererType {
  std::vector<std::string> StringLike;
  std::vector<std::string> StringEquals;
};
VOKT_RECORD_DECL(AclRefererType);

// Laid out like AclRefererType but a distinct type: neither converts to the other, and a member
// added to one has to be added to the other by hand.
struct AclUserAgentType {
  std::vector<std::string> StringLike;
  std::vector<std::string> StringEquals;
};
VOKT_RECORD_DECL(AclUserAgentType);

// Four independent bounds kept as text. The record neither parses nor compares them, so whoever
// fills it decides which bounds go together and in what date format.
struct AclTimeCond {
  std::string DateLessThan;
  std::string DateLessThanEquals;
  std::string DateGreaterThan;
  std::string DateGreaterThanEquals;
};
VOKT_RECORD_DECL(AclTimeCond);

// Referer, CurrentTime and UserAgent are held by value and so are written even when blank;
// OmitEmpty can drop just the lists and the flag.
struct AclCondType {
  std::vector<std::string> IpAddress;
  std::vector<std::string> NotIpAddress;
  AclRefererType Referer;
  // Unset and false are the same value here, so under OmitEmpty a false flag leaves no trace in
  // the JSON.
  bool SecureTransport = false;
  AclTimeCond CurrentTime;
  AclUserAgentType UserAgent;
  std::vector<std::string> VpcId;
};
VOKT_RECORD_DECL(AclCondType);

// Serves both directions: GetBucketAclResult and PutBucketAclArgs hold lists of it, so grants that
// were read can be edited and put back without conversion.
struct GrantType {
  std::vector<GranteeType> Grantee;
  std::vector<std::string> Permission;
  std::vector<std::string> Resource;
  std::vector<std::string> NotResource;
  // Held by value, so a grant without conditions still writes a condition object.
  AclCondType Condition;
  std::string Effect;
};
VOKT_RECORD_DECL(GrantType);

// Narrower than OwnerType of the listings, which has a DisplayName besides the Id.
struct AclOwnerType {
  std::string Id;
};
VOKT_RECORD_DECL(AclOwnerType);

// Owner exists on the way back only; PutBucketAclArgs has no member for it.
struct GetBucketAclResult : ResponseCommon {
  std::vector<GrantType> AccessControlList;
  AclOwnerType Owner;
};
VOKT_RECORD_DECL(GetBucketAclResult);

struct PutBucketAclArgs {
  std::vector<GrantType> AccessControlList;
};
VOKT_RECORD_DECL(PutBucketAclArgs);

// ---------------------------------------------------------------------------------------------
// Logging.

struct PutBucketLoggingArgs {
  std::string TargetBucket;
  std::string TargetPrefix;
};
VOKT_RECORD_DECL(PutBucketLoggingArgs);

// Status is something the reply reports. PutBucketLoggingArgs has no counterpart and names just
// the target.
struct GetBucketLoggingResult : ResponseCommon {
  std::string Status;
  std::string TargetBucket;
  std::string TargetPrefix;
};
VOKT_RECORD_DECL(GetBucketLoggingResult);

// ---------------------------------------------------------------------------------------------
// Lifecycle.

struct LifecycleConditionTimeType {
  std::string DateGreaterThan;
};
VOKT_RECORD_DECL(LifecycleConditionTimeType);

// 0 is also the unset value, so a MaxSize of 0 can't be told from a missing upper bound.
struct LifecycleObjectSizeType {
  int64_t MinSize = 0;
  int64_t MaxSize = 0;
};
VOKT_RECORD_DECL(LifecycleObjectSizeType);

// Time and ObjectSize are held by value, so a rule that selects by Tag alone still writes both
// objects.
struct LifecycleConditionType {
  LifecycleConditionTimeType Time;
  LifecycleObjectSizeType ObjectSize;
  // A map keeps one value per tag key and iterates in key order: filled with b then a, it is
  // visited as a then b.
  std::map<std::string, std::string> Tag;
};
VOKT_RECORD_DECL(LifecycleConditionType);

struct LifecycleActionType {
  std::string Name;
  std::string StorageClass;
};
VOKT_RECORD_DECL(LifecycleActionType);

// Resource is a single string here but a list in LifecycleRuleType, so the two can't be filled by
// the same code.
struct lifecycleNotRule {
  std::string Resource;
  std::map<std::string, std::string> Tag;
};
VOKT_RECORD_DECL(lifecycleNotRule);

struct LifecycleRuleType {
  std::string Id;
  std::string Status;
  std::vector<std::string> Resource;
  LifecycleConditionType Condition;
  LifecycleActionType Action;
  // Being text, it can be unset ("") or carry an explicit value, a difference that a plain bool
  // would lose.
  std::string ExpiredObjectDeleteMarker;
  // Held by value, so it is written even for a rule that excludes nothing.
  lifecycleNotRule Not;
};
VOKT_RECORD_DECL(LifecycleRuleType);

struct GetBucketLifecycleResult : ResponseCommon {
  std::vector<LifecycleRuleType> Rule;
};
VOKT_RECORD_DECL(GetBucketLifecycleResult);

// ---------------------------------------------------------------------------------------------
// Storage class and encryption.

struct StorageClassType {
  // Takes any text. The check against the accepted classes is a separate call, validStorageClass,
  // which InitiateMultipartUpload makes before it sends one.
  std::string StorageClass;
};
VOKT_RECORD_DECL(StorageClassType);

struct BucketEncryptionType {
  std::string EncryptionAlgorithm;
};
VOKT_RECORD_DECL(BucketEncryptionType);

// ---------------------------------------------------------------------------------------------
// Replication.

struct BucketReplicationDescriptor {
  // Describes one target; a rule uses the type for both Destination and ReplicateHistory.
  std::string Bucket;
  std::string StorageClass;
  std::string Prefix;
};
VOKT_RECORD_DECL(BucketReplicationDescriptor);

// One replication rule; the put's body, the get's reply and an entry of the rule list.
struct BucketReplicationType : ResponseCommon {
  // As the same type is also a list entry, each element of ListBucketReplicationResult::Rules has
  // a ResponseCommon base of its own. No JSON fills it; look for the request id on the outer
  // result.
  std::string Id;
  std::string Status;
  std::vector<std::string> Resource;
  std::vector<std::string> NotIncludeResource;
  std::string ReplicateDeletes;
  // Optional, unlike the nested records held by value elsewhere: nullopt counts as absent and can
  // be omitted, while a descriptor with blank members counts as present. Test it before reading
  // through it.
  std::optional<BucketReplicationDescriptor> Destination;
  std::optional<BucketReplicationDescriptor> ReplicateHistory;
  // An integer, where other times in these records, such as BucketSummaryType::CreationDate, are
  // text.
  int64_t CreateTime = 0;
  std::string DestRegion;
};
VOKT_RECORD_DECL(BucketReplicationType);

using PutBucketReplicationArgs = BucketReplicationType;
using GetBucketReplicationResult = BucketReplicationType;

struct ListBucketReplicationResult : ResponseCommon {
  std::vector<BucketReplicationType> Rules;
};
VOKT_RECORD_DECL(ListBucketReplicationResult);

struct GetBucketReplicationProgressResult : ResponseCommon {
  std::string Status;
  // A double, so a fraction of a percent is kept. A fresh record also holds 0, so read it together
  // with Status.
  double HistoryReplicationPercent = 0;
  std::string LatestReplicationTime;
};
VOKT_RECORD_DECL(GetBucketReplicationProgressResult);

// ---------------------------------------------------------------------------------------------
// Static website, CORS, copyright protection, trash.

struct PutBucketStaticWebsiteArgs : ResponseCommon {
  // The ResponseCommon base is there for the get, whose result is an alias of this type; a put has
  // no reply data to place in it.
  std::string Index;
  std::string NotFound;
};
VOKT_RECORD_DECL(PutBucketStaticWebsiteArgs);

using GetBucketStaticWebsiteResult = PutBucketStaticWebsiteArgs;

struct BucketCORSType {
  std::vector<std::string> AllowedOrigins;
  std::vector<std::string> AllowedMethods;
  std::vector<std::string> AllowedHeaders;
  std::vector<std::string> AllowedExposeHeaders;
  // In seconds, so 3600 lets a browser reuse a preflight answer for an hour.
  int64_t MaxAgeSeconds = 0;
};
VOKT_RECORD_DECL(BucketCORSType);

struct PutBucketCorsArgs {
  std::vector<BucketCORSType> CorsConfiguration;
};
VOKT_RECORD_DECL(PutBucketCorsArgs);

// Holds the same list type as PutBucketCorsArgs, so CorsConfiguration can be copied across to put
// back an edited set of rules.
struct GetBucketCorsResult : ResponseCommon {
  std::vector<BucketCORSType> CorsConfiguration;
};
VOKT_RECORD_DECL(GetBucketCorsResult);

struct CopyrightProtectionType {
  std::vector<std::string> Resource;
};
VOKT_RECORD_DECL(CopyrightProtectionType);

struct PutBucketTrashReq {
  std::string TrashDir;
};
VOKT_RECORD_DECL(PutBucketTrashReq);

struct GetBucketTrashResult : ResponseCommon {
  std::string TrashDir;
};
VOKT_RECORD_DECL(GetBucketTrashResult);

// ---------------------------------------------------------------------------------------------
// Event notifications.

struct EncryptionKey {
  // PutBucketNotificationSt holds this record by value, so its object is written even when Key is
  // empty.
  std::string Key;
};
VOKT_RECORD_DECL(EncryptionKey);

struct PutBucketNotificationAppsSt {
  std::string Id;
  std::string EventUrl;
  std::string XVars;
  std::string Wuf;
  std::string XParams;
};
VOKT_RECORD_DECL(PutBucketNotificationAppsSt);

struct NotificationContentTypeSt {
  std::vector<std::string> Extensions;
  std::vector<std::string> MimeTypes;
};
VOKT_RECORD_DECL(NotificationContentTypeSt);

// QuotaSec can hold a fraction such as 0.5; QuotaDay is an integer and can't.
struct NotificationQuotaSt {
  int64_t QuotaDay = 0;
  double QuotaSec = 0;
};
VOKT_RECORD_DECL(NotificationQuotaSt);

// Encryption, ContentType and Quota are held by value and travel even when blank, while the lists
// can be left out when empty.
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
VOKT_RECORD_DECL(PutBucketNotificationSt);

// Derives from ResponseCommon despite the Req in its name, so the same record can also receive a
// reply.
struct PutBucketNotificationReq : ResponseCommon {
  std::vector<PutBucketNotificationSt> Notifications;
};
VOKT_RECORD_DECL(PutBucketNotificationReq);

// ---------------------------------------------------------------------------------------------
// Back-to-source mirroring.

struct HeaderPair {
  std::string HeaderName;
  std::string HeaderValue;
};
VOKT_RECORD_DECL(HeaderPair);

struct MirrorConfigurationRule {
  std::string Prefix;
  std::string SourceUrl;
  bool PassQueryString = false;
  std::string Mode;
  std::string StorageClass;
  // This list and IgnoreHeaders hold header names alone; CustomHeaders pairs each name with a
  // value.
  std::vector<std::string> PassHeaders;
  std::vector<std::string> IgnoreHeaders;
  // A list of pairs, not a map, so the given order is kept and a header name may occur twice.
  std::vector<HeaderPair> CustomHeaders;
  std::string BackSourceUrl;
  std::string Resource;
  std::string Suffix;
  std::string FixedKey;
  std::string PrefixReplace;
  std::string Version;
};
VOKT_RECORD_DECL(MirrorConfigurationRule);

struct PutBucketMirrorArgs : ResponseCommon {
  std::vector<MirrorConfigurationRule> BucketMirroringConfiguration;
};
VOKT_RECORD_DECL(PutBucketMirrorArgs);

// ---------------------------------------------------------------------------------------------
// Bucket tags: the put and the get spell the keys differently.

struct Tag {
  std::string TagKey;
  std::string TagValue;
};
VOKT_RECORD_DECL(Tag);

struct PutBucketTagArgs {
  std::vector<Tag> Tags;
};
VOKT_RECORD_DECL(PutBucketTagArgs);

// Same members as Tag, but a record has one field table and therefore one spelling per member, so
// the get needs its own type. Tags that were read must be copied member by member into Tag before
// they can be put.
struct BucketTag {
  std::string TagKey;
  std::string TagValue;
};
VOKT_RECORD_DECL(BucketTag);

struct GetBucketTagResult : ResponseCommon {
  std::vector<BucketTag> Tags;
};
VOKT_RECORD_DECL(GetBucketTagResult);

// ---------------------------------------------------------------------------------------------
// Versioning, inventory, quota, request payment.

struct BucketVersioningArgs : ResponseCommon {
  std::string Status;
};
VOKT_RECORD_DECL(BucketVersioningArgs);

struct InventoryDestination {
  std::string TargetBucket;
  std::string TargetPrefix;
  std::string Format;
};
VOKT_RECORD_DECL(InventoryDestination);

struct BucketInventoryRule {
  std::string Id;
  std::string Status;
  std::vector<std::string> Resource;
  std::string Schedule;
  InventoryDestination Destination;
  // 0 is no day of any month, so it can serve as the unset value.
  int64_t MonthlyDate = 0;
  std::string IncObjectVersions;
};
VOKT_RECORD_DECL(BucketInventoryRule);

// Only the rule travels; the record itself is never encoded.
struct PutBucketInventoryArgs : ResponseCommon {
  // Encoding goes through the table of BucketInventoryRule, which is why the wrapper has no
  // VOKT_RECORD_DECL.
  BucketInventoryRule Rule;
};

struct ListBucketInventoryResult : ResponseCommon {
  std::vector<BucketInventoryRule> RuleList;
};
VOKT_RECORD_DECL(ListBucketInventoryResult);

struct BucketQuotaArgs : ResponseCommon {
  int64_t MaxObjectCount = 0;
  // Counted in megabytes, so a byte count has to be divided down before it is stored here.
  int64_t MaxCapacityMegaBytes = 0;
};
VOKT_RECORD_DECL(BucketQuotaArgs);

struct RequestPaymentArgs : ResponseCommon {
  std::string RequestPayment;
};
VOKT_RECORD_DECL(RequestPaymentArgs);

// ---------------------------------------------------------------------------------------------
// Object lock.

struct InitBucketObjectLockArgs {
  int64_t RetentionDays = 0;
};
VOKT_RECORD_DECL(InitBucketObjectLockArgs);

// CreateDate and ExpirationDate are integers, not date text, and start as 0.
struct BucketObjectLockResult : ResponseCommon {
  std::string LockStatus;
  int64_t CreateDate = 0;
  int64_t ExpirationDate = 0;
  int64_t RetentionDays = 0;
};
VOKT_RECORD_DECL(BucketObjectLockResult);

struct ExtendBucketObjectLockArgs {
  int64_t ExtendRetentionDays = 0;
};
VOKT_RECORD_DECL(ExtendBucketObjectLockArgs);

// ---------------------------------------------------------------------------------------------
// Account: user quota and share links.

struct UserQuotaArgs : ResponseCommon {
  // Limits the number of buckets of the account, where BucketQuotaArgs limits the objects of one
  // bucket.
  int64_t MaxBucketCount = 0;
  int64_t MaxCapacityMegaBytes = 0;
};
VOKT_RECORD_DECL(UserQuotaArgs);

struct KvqShareLinkArgs {
  std::string Bucket;
  std::string Endpoint;
  std::string Prefix;
  std::string ShareCode;
  // A length of time, not a moment: 3600 asks for one hour. The reply gives the end as
  // LinkExpireTime.
  int64_t DurationSeconds = 0;
};
VOKT_RECORD_DECL(KvqShareLinkArgs);

// Has no ResponseCommon base, so the request id of the reply can't be read from here.
struct KvqShareResBody {
  std::string ShareUrl;
  int64_t LinkExpireTime = 0;
  std::string ShareCode;
};
VOKT_RECORD_DECL(KvqShareResBody);

}  // namespace services::kvq::api
