// Everything of the codec in one include: field tables, JSON, YAML, verbose form.
#pragma once

#include "codec/json.hpp"
#include "codec/number.hpp"
#include "codec/record.hpp"
#include "codec/time.hpp"
#include "codec/value.hpp"
#include "codec/verbose.hpp"
#include "codec/yaml.hpp"
#include "codec/yaml_scalar.hpp"
