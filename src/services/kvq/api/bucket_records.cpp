// Field tables of the records of bucket_records.hpp.
#include "services/kvq/api/bucket_records.hpp"

namespace services::kvq::api {

// clang-format off
VOKT_RECORD_DEF(BucketSummaryType,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Location, "location"),
    VOKT_FIELD(CreationDate, "creationDate"),
    VOKT_FIELD(LccLocation, "lccLocation", codec::OmitEmpty),
    VOKT_FIELD(EnableDedicated, "enableDedicated", codec::OmitEmpty),
    VOKT_FIELD(EnableMultiAz, "enableMultiAz", codec::OmitEmpty));

// The owner stands once beside the list and is not repeated in the table of the single bucket.
VOKT_RECORD_DEF(ListBucketsResult,
    VOKT_FIELD(Owner, "owner"),
    VOKT_FIELD(Buckets, "buckets"));

// The version id, the latest flag and the delete marker are marked OmitEmpty, so they vanish from
// the text when empty. The other keys are written regardless.
VOKT_RECORD_DEF(ObjectSummaryType,
    VOKT_FIELD(Key, "key"),
    VOKT_FIELD(LastModified, "lastModified"),
    VOKT_FIELD(ETag, "eTag"),
    VOKT_FIELD(Size, "size"),
    VOKT_FIELD(StorageClass, "storageClass"),
    VOKT_FIELD(Owner, "owner"),
    VOKT_FIELD(VersionId, "versionId", codec::OmitEmpty),
    VOKT_FIELD(IsLatest, "isLatest", codec::OmitEmpty),
    VOKT_FIELD(DeleteMarker, "deleteMarker", codec::OmitEmpty));

// Serves the plain and the versions listing alike. To continue a truncated listing, the next
// markers go back as the query keys "marker" and "versionIdMarker"; note that the reply spells its
// key "nextVersionidMarker", with a small i.
VOKT_RECORD_DEF(ListObjectsResult,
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

// NoJson keeps the tag list out of the JSON body. EnableMultiAz has no OmitEmpty, so false is sent
// explicitly, while the remaining settings disappear when empty.
VOKT_RECORD_DEF(PutBucketArgs,
    VOKT_FIELD(TagList, codec::NoJson),
    VOKT_FIELD(EnableMultiAz, "enableMultiAz"),
    VOKT_FIELD(LccLocation, "lccLocation", codec::OmitEmpty),
    VOKT_FIELD(EnableDedicated, "enableDedicated", codec::OmitEmpty),
    VOKT_FIELD(MetaType, "metaType", codec::OmitEmpty));
// clang-format on

VOKT_RECORD_DEF(LocationType, VOKT_FIELD(LocationConstraint, "locationConstraint"));

// Wraps the id in an object, so a grantee reads {"id":"u1"} and not "u1".
VOKT_RECORD_DEF(GranteeType, VOKT_FIELD(Id, "id"));

// clang-format off
VOKT_RECORD_DEF(AclRefererType,
    VOKT_FIELD(StringLike, "stringLike", codec::OmitEmpty),
    VOKT_FIELD(StringEquals, "stringEquals", codec::OmitEmpty));

// Has the same two keys as AclRefererType but is a separate record, so a key added to one does not
// appear in the other.
VOKT_RECORD_DEF(AclUserAgentType,
    VOKT_FIELD(StringLike, "stringLike", codec::OmitEmpty),
    VOKT_FIELD(StringEquals, "stringEquals", codec::OmitEmpty));

// Each bound is left out when empty, so a condition with just a start carries a single key and
// does not send an empty end date.
VOKT_RECORD_DEF(AclTimeCond,
    VOKT_FIELD(DateLessThan, "dateLessThan", codec::OmitEmpty),
    VOKT_FIELD(DateLessThanEquals, "dateLessThanEquals", codec::OmitEmpty),
    VOKT_FIELD(DateGreaterThan, "dateGreaterThan", codec::OmitEmpty),
    VOKT_FIELD(DateGreaterThanEquals, "dateGreaterThanEquals", codec::OmitEmpty));

// The referer, current time and user agent have no OmitEmpty. Their keys therefore stay in the
// text even when nothing is set inside them, unlike the address, transport and VPC conditions.
VOKT_RECORD_DEF(AclCondType,
    VOKT_FIELD(IpAddress, "ipAddress", codec::OmitEmpty),
    VOKT_FIELD(NotIpAddress, "notIpAddress", codec::OmitEmpty),
    VOKT_FIELD(Referer, "referer"),
    VOKT_FIELD(SecureTransport, "secureTransport", codec::OmitEmpty),
    VOKT_FIELD(CurrentTime, "currentTime"),
    VOKT_FIELD(UserAgent, "userAgent"),
    VOKT_FIELD(VpcId, "vpcId", codec::OmitEmpty));

// The condition key is written even for a grant without conditions. Resource, notResource and
// effect appear only when set.
VOKT_RECORD_DEF(GrantType,
    VOKT_FIELD(Grantee, "grantee"),
    VOKT_FIELD(Permission, "permission"),
    VOKT_FIELD(Resource, "resource", codec::OmitEmpty),
    VOKT_FIELD(NotResource, "notResource", codec::OmitEmpty),
    VOKT_FIELD(Condition, "condition"),
    VOKT_FIELD(Effect, "effect", codec::OmitEmpty));
// clang-format on

VOKT_RECORD_DEF(AclOwnerType, VOKT_FIELD(Id, "id"));

// clang-format off
VOKT_RECORD_DEF(GetBucketAclResult,
    VOKT_FIELD(AccessControlList, "accessControlList"),
    VOKT_FIELD(Owner, "owner"));
// clang-format on

VOKT_RECORD_DEF(PutBucketAclArgs, VOKT_FIELD(AccessControlList, "accessControlList"));

// clang-format off
VOKT_RECORD_DEF(PutBucketLoggingArgs,
    VOKT_FIELD(TargetBucket, "targetBucket"),
    VOKT_FIELD(TargetPrefix, "targetPrefix"));

// The status is written in any case, and the target keys drop out when empty, so a record without
// a target encodes to the status alone.
VOKT_RECORD_DEF(GetBucketLoggingResult,
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(TargetBucket, "targetBucket", codec::OmitEmpty),
    VOKT_FIELD(TargetPrefix, "targetPrefix", codec::OmitEmpty));
// clang-format on

VOKT_RECORD_DEF(LifecycleConditionTimeType, VOKT_FIELD(DateGreaterThan, "dateGreaterThan"));

// clang-format off
VOKT_RECORD_DEF(LifecycleObjectSizeType,
    VOKT_FIELD(MinSize, "minSize", codec::OmitEmpty),
    VOKT_FIELD(MaxSize, "maxSize", codec::OmitEmpty));

// Time and object size keep their keys even when unused; only the tag is left out when empty.
VOKT_RECORD_DEF(LifecycleConditionType,
    VOKT_FIELD(Time, "time"),
    VOKT_FIELD(ObjectSize, "objectSize"),
    VOKT_FIELD(Tag, "tag", codec::OmitEmpty));

// The storage class is optional because an action can do without one, in which case only the name
// is written.
VOKT_RECORD_DEF(LifecycleActionType,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(StorageClass, "storageClass", codec::OmitEmpty));

VOKT_RECORD_DEF(lifecycleNotRule,
    VOKT_FIELD(Resource, "resource", codec::OmitEmpty),
    VOKT_FIELD(Tag, "tag", codec::OmitEmpty));

// The key "ExpiredObjectDeleteMarker" begins with a capital letter, unlike its neighbours, so do
// not align it with them. The "not" key is written even when it excludes nothing.
VOKT_RECORD_DEF(LifecycleRuleType,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Resource, "resource"),
    VOKT_FIELD(Condition, "condition"),
    VOKT_FIELD(Action, "action"),
    VOKT_FIELD(ExpiredObjectDeleteMarker, "ExpiredObjectDeleteMarker", codec::OmitEmpty),
    VOKT_FIELD(Not, "not"));

// The key is the singular "rule", although replication uses "rules" for its list.
VOKT_RECORD_DEF(GetBucketLifecycleResult,
    VOKT_FIELD(Rule, "rule"));
// clang-format on

VOKT_RECORD_DEF(StorageClassType, VOKT_FIELD(StorageClass, "storageClass"));

// A one-key wrapper around the algorithm, which the operations pass and return as a plain string.
VOKT_RECORD_DEF(BucketEncryptionType, VOKT_FIELD(EncryptionAlgorithm, "encryptionAlgorithm"));

// clang-format off
VOKT_RECORD_DEF(BucketReplicationDescriptor,
    VOKT_FIELD(Bucket, "bucket", codec::OmitEmpty),
    VOKT_FIELD(StorageClass, "storageClass", codec::OmitEmpty),
    VOKT_FIELD(Prefix, "prefix", codec::OmitEmpty));

// Creation time and destination region have no OmitEmpty, so encoding a rule writes both keys even
// when the caller left them unset. The destination and the history setting drop out when empty.
VOKT_RECORD_DEF(BucketReplicationType,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Resource, "resource"),
    VOKT_FIELD(NotIncludeResource, "notIncludeResource", codec::OmitEmpty),
    VOKT_FIELD(ReplicateDeletes, "replicateDeletes"),
    VOKT_FIELD(Destination, "destination", codec::OmitEmpty),
    VOKT_FIELD(ReplicateHistory, "replicateHistory", codec::OmitEmpty),
    VOKT_FIELD(CreateTime, "createTime"),
    VOKT_FIELD(DestRegion, "destRegion"));

VOKT_RECORD_DEF(ListBucketReplicationResult,
    VOKT_FIELD(Rules, "rules"));

// No key is optional here, so a replication that has not begun still encodes its percentage as 0.
VOKT_RECORD_DEF(GetBucketReplicationProgressResult,
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(HistoryReplicationPercent, "historyReplicationPercent"),
    VOKT_FIELD(LatestReplicationTime, "latestReplicationTime"));

VOKT_RECORD_DEF(PutBucketStaticWebsiteArgs,
    VOKT_FIELD(Index, "index"),
    VOKT_FIELD(NotFound, "notFound"));

// Origins and methods form the fixed part of a rule. Headers, exposed headers and the maximum age
// are left out when empty.
VOKT_RECORD_DEF(BucketCORSType,
    VOKT_FIELD(AllowedOrigins, "allowedOrigins"),
    VOKT_FIELD(AllowedMethods, "allowedMethods"),
    VOKT_FIELD(AllowedHeaders, "allowedHeaders", codec::OmitEmpty),
    VOKT_FIELD(AllowedExposeHeaders, "allowedExposeHeaders", codec::OmitEmpty),
    VOKT_FIELD(MaxAgeSeconds, "maxAgeSeconds", codec::OmitEmpty));
// clang-format on

VOKT_RECORD_DEF(PutBucketCorsArgs, VOKT_FIELD(CorsConfiguration, "corsConfiguration"));

// clang-format off
VOKT_RECORD_DEF(GetBucketCorsResult,
    VOKT_FIELD(CorsConfiguration, "corsConfiguration"));
// clang-format on

VOKT_RECORD_DEF(CopyrightProtectionType, VOKT_FIELD(Resource, "resource"));

// Shares its key with GetBucketTrashResult but not its type, so a renamed key has to be changed in
// both tables.
VOKT_RECORD_DEF(PutBucketTrashReq, VOKT_FIELD(TrashDir, "trashDir"));

// clang-format off
VOKT_RECORD_DEF(GetBucketTrashResult,
    VOKT_FIELD(TrashDir, "trashDir"));
// clang-format on

VOKT_RECORD_DEF(EncryptionKey, VOKT_FIELD(Key, "key", codec::OmitEmpty));

// clang-format off
VOKT_RECORD_DEF(PutBucketNotificationAppsSt,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(EventUrl, "eventUrl"),
    VOKT_FIELD(XVars, "xVars"),
    VOKT_FIELD(Wuf, "wuf"),
    VOKT_FIELD(XParams, "xParams"));

// Both lists are optional, so a filter on extensions alone sends no "mimeTypes" key.
VOKT_RECORD_DEF(NotificationContentTypeSt,
    VOKT_FIELD(Extensions, "extensions", codec::OmitEmpty),
    VOKT_FIELD(MimeTypes, "mimeTypes", codec::OmitEmpty));

// The daily and the per-second quota are independent: setting one does not put the other into the
// text.
VOKT_RECORD_DEF(NotificationQuotaSt,
    VOKT_FIELD(QuotaDay, "quotaDay", codec::OmitEmpty),
    VOKT_FIELD(QuotaSec, "quotaSec", codec::OmitEmpty));

// Encryption, content type and quota are written even when empty, although the fields of their own
// records drop out. An unset quota therefore still leaves its key behind.
VOKT_RECORD_DEF(PutBucketNotificationSt,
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

// Used in both directions, as the body of the put and the result of the get, so a changed key
// affects encoding and decoding together.
VOKT_RECORD_DEF(PutBucketNotificationReq,
    VOKT_FIELD(Notifications, "notifications"));

VOKT_RECORD_DEF(HeaderPair,
    VOKT_FIELD(HeaderName, "headerName"),
    VOKT_FIELD(HeaderValue, "headerValue"));

// The prefix is the one optional key. The wire name "passQuerystring" has a small s although the
// member is PassQueryString, so it cannot be derived from the member name.
VOKT_RECORD_DEF(MirrorConfigurationRule,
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

// Also the result type of GetBucketMirror, so this long key has to suit the request and the reply.
VOKT_RECORD_DEF(PutBucketMirrorArgs,
    VOKT_FIELD(BucketMirroringConfiguration, "bucketMirroringConfiguration"));

// The request form of a tag. BucketTag is the reply form, with "tag_key" and "tag_value", and the
// two are not interchangeable.
VOKT_RECORD_DEF(Tag,
    VOKT_FIELD(TagKey, "tagKey"),
    VOKT_FIELD(TagValue, "tagValue"));
// clang-format on

VOKT_RECORD_DEF(PutBucketTagArgs, VOKT_FIELD(Tags, "tags"));

// clang-format off
VOKT_RECORD_DEF(BucketTag,
    VOKT_FIELD(TagKey, "tag_key"),
    VOKT_FIELD(TagValue, "tag_value"));

// The member is Tags but the key is "tag", whereas PutBucketTagArgs sends "tags".
VOKT_RECORD_DEF(GetBucketTagResult,
    VOKT_FIELD(Tags, "tag"));

VOKT_RECORD_DEF(BucketVersioningArgs,
    VOKT_FIELD(Status, "status"));

// Without a prefix the "targetPrefix" key is left out; the bucket and the format are written in
// any case.
VOKT_RECORD_DEF(InventoryDestination,
    VOKT_FIELD(TargetBucket, "targetBucket"),
    VOKT_FIELD(TargetPrefix, "targetPrefix", codec::OmitEmpty),
    VOKT_FIELD(Format, "format"));

// The key of IncObjectVersions is "includedObjectVersions", longer than the member name. The
// monthly date is left out when empty, so a rule with another schedule does not carry it.
VOKT_RECORD_DEF(BucketInventoryRule,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Resource, "resource"),
    VOKT_FIELD(Schedule, "schedule"),
    VOKT_FIELD(Destination, "destination"),
    VOKT_FIELD(MonthlyDate, "monthlyDate", codec::OmitEmpty),
    VOKT_FIELD(IncObjectVersions, "includedObjectVersions", codec::OmitEmpty));

// The list has the key "inventoryRuleList", so the member name RuleList does not match the wire.
VOKT_RECORD_DEF(ListBucketInventoryResult,
    VOKT_FIELD(RuleList, "inventoryRuleList"));

// Neither limit has OmitEmpty, so a zero is sent as 0 and not dropped.
VOKT_RECORD_DEF(BucketQuotaArgs,
    VOKT_FIELD(MaxObjectCount, "maxObjectCount"),
    VOKT_FIELD(MaxCapacityMegaBytes, "maxCapacityMegaBytes"));

VOKT_RECORD_DEF(RequestPaymentArgs,
    VOKT_FIELD(RequestPayment, "requestPayment"));
// clang-format on

VOKT_RECORD_DEF(InitBucketObjectLockArgs, VOKT_FIELD(RetentionDays, "RetentionDays"));

// clang-format off
VOKT_RECORD_DEF(BucketObjectLockResult,
    VOKT_FIELD(LockStatus, "lockStatus"),
    VOKT_FIELD(CreateDate, "createDate"),
    VOKT_FIELD(ExpirationDate, "expirationDate"),
    VOKT_FIELD(RetentionDays, "retentionDays"));
// clang-format on

VOKT_RECORD_DEF(ExtendBucketObjectLockArgs, VOKT_FIELD(ExtendRetentionDays, "extendRetentionDays"));

// clang-format off
VOKT_RECORD_DEF(UserQuotaArgs,
    VOKT_FIELD(MaxBucketCount, "maxBucketCount"),
    VOKT_FIELD(MaxCapacityMegaBytes, "maxCapacityMegaBytes"));

// An empty share code is still sent as a key, because ShareCode has no OmitEmpty. The duration is
// in seconds, so one hour is 3600.
VOKT_RECORD_DEF(KvqShareLinkArgs,
    VOKT_FIELD(Bucket, "bucket"),
    VOKT_FIELD(Endpoint, "endpoint"),
    VOKT_FIELD(Prefix, "prefix"),
    VOKT_FIELD(ShareCode, "shareCode"),
    VOKT_FIELD(DurationSeconds, "durationSeconds"));

// No key drops out when empty, so encoding this record gives the three keys that GetKvqShareLink
// promises even without a share code.
VOKT_RECORD_DEF(KvqShareResBody,
    VOKT_FIELD(ShareUrl, "shareUrl"),
    VOKT_FIELD(LinkExpireTime, "linkExpireTime"),
    VOKT_FIELD(ShareCode, "shareCode"));
// clang-format on

}  // namespace services::kvq::api
