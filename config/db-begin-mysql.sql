SET @brandel_sql_mode = @@SESSION.sql_mode;
SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'ANSI_QUOTES');
SET NAMES utf8mb4;

CREATE TABLE IF NOT EXISTS operate_logs (
  uid INT UNSIGNED NOT NULL AUTO_INCREMENT,
  "OperateRole" VARCHAR(128),
  "OperateIP" VARCHAR(128),
  "ReqUrl" VARCHAR(1024),
  "OperateTime" BIGINT,
  "StatusCode" INT,
  "Content" LONGTEXT,
  PRIMARY KEY (uid),
  KEY idx_operate_logs_operate_time ("OperateTime")
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='操作日志';

CREATE TABLE IF NOT EXISTS sys_casbin_rule (
  id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  ptype VARCHAR(100),
  v0 VARCHAR(100),
  v1 VARCHAR(100),
  v2 VARCHAR(100),
  v3 VARCHAR(100),
  v4 VARCHAR(100),
  v5 VARCHAR(100),
  v6 VARCHAR(25),
  v7 VARCHAR(25),
  PRIMARY KEY (id),
  KEY idx_sys_casbin_rule_v0 (ptype, v0)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='访问策略';

CREATE TABLE IF NOT EXISTS sys_post (
  post_id BIGINT NOT NULL AUTO_INCREMENT,
  post_name VARCHAR(128),
  post_code VARCHAR(128),
  sort INT,
  status INT,
  remark VARCHAR(255),
  create_by BIGINT,
  update_by BIGINT,
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  PRIMARY KEY (post_id),
  KEY idx_sys_post_create_by (create_by),
  KEY idx_sys_post_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='岗位';

CREATE TABLE IF NOT EXISTS sys_menu (
  menu_id BIGINT NOT NULL AUTO_INCREMENT,
  menu_name VARCHAR(128),
  title VARCHAR(128),
  icon VARCHAR(128),
  path VARCHAR(128),
  paths VARCHAR(128),
  menu_type VARCHAR(1),
  action VARCHAR(16),
  permission VARCHAR(255),
  parent_id BIGINT,
  no_cache BOOLEAN,
  breadcrumb VARCHAR(255),
  component VARCHAR(255),
  sort INT,
  visible VARCHAR(1),
  is_frame VARCHAR(1) DEFAULT '0',
  create_by BIGINT,
  update_by BIGINT,
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  PRIMARY KEY (menu_id),
  KEY idx_sys_menu_parent_id (parent_id),
  KEY idx_sys_menu_create_by (create_by),
  KEY idx_sys_menu_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='菜单';

CREATE TABLE IF NOT EXISTS sys_menu_api_rule (
  sys_menu_menu_id BIGINT NOT NULL,
  sys_api_id BIGINT NOT NULL,
  PRIMARY KEY (sys_menu_menu_id, sys_api_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='菜单与接口';

CREATE TABLE IF NOT EXISTS sys_api (
  id BIGINT NOT NULL AUTO_INCREMENT,
  handle VARCHAR(128),
  title VARCHAR(128),
  path VARCHAR(128),
  action VARCHAR(16),
  type VARCHAR(16),
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  create_by BIGINT,
  update_by BIGINT,
  PRIMARY KEY (id),
  KEY idx_sys_api_path_action (path, action),
  KEY idx_sys_api_create_by (create_by),
  KEY idx_sys_api_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='接口';

CREATE TABLE IF NOT EXISTS sys_login_log (
  id BIGINT NOT NULL AUTO_INCREMENT,
  username VARCHAR(128),
  status VARCHAR(4),
  ipaddr VARCHAR(255),
  login_location VARCHAR(255),
  browser VARCHAR(255),
  os VARCHAR(255),
  platform VARCHAR(255),
  login_time DATETIME,
  remark VARCHAR(255),
  msg VARCHAR(255),
  created_at DATETIME,
  updated_at DATETIME,
  create_by BIGINT,
  update_by BIGINT,
  PRIMARY KEY (id),
  KEY idx_sys_login_log_created_at (created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='登录日志';

CREATE TABLE IF NOT EXISTS sys_opera_log (
  id BIGINT NOT NULL AUTO_INCREMENT,
  title VARCHAR(255),
  business_type VARCHAR(128),
  business_types VARCHAR(128),
  method VARCHAR(128),
  request_method VARCHAR(128),
  operator_type VARCHAR(128),
  oper_name VARCHAR(128),
  dept_name VARCHAR(128),
  oper_url VARCHAR(255),
  oper_ip VARCHAR(128),
  oper_location VARCHAR(128),
  oper_param LONGTEXT,
  status VARCHAR(4),
  oper_time DATETIME,
  json_result VARCHAR(255),
  remark VARCHAR(255),
  latency_time VARCHAR(128),
  user_agent VARCHAR(255),
  created_at DATETIME,
  updated_at DATETIME,
  create_by BIGINT,
  update_by BIGINT,
  PRIMARY KEY (id),
  KEY idx_sys_opera_log_created_at (created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='操作日志记录';

CREATE TABLE IF NOT EXISTS sys_role (
  role_id BIGINT NOT NULL AUTO_INCREMENT,
  role_name VARCHAR(128),
  status VARCHAR(4),
  role_key VARCHAR(128),
  role_sort BIGINT,
  flag VARCHAR(128),
  remark VARCHAR(255),
  admin BOOLEAN,
  data_scope VARCHAR(128),
  create_by BIGINT,
  update_by BIGINT,
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  PRIMARY KEY (role_id),
  KEY idx_sys_role_role_key (role_key),
  KEY idx_sys_role_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='角色';

CREATE TABLE IF NOT EXISTS sys_role_menu (
  role_id BIGINT NOT NULL,
  menu_id BIGINT NOT NULL,
  PRIMARY KEY (role_id, menu_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='角色与菜单';

CREATE TABLE IF NOT EXISTS sys_role_dept (
  role_id BIGINT NOT NULL,
  dept_id BIGINT NOT NULL,
  PRIMARY KEY (role_id, dept_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='角色与部门';

CREATE TABLE IF NOT EXISTS sys_dept (
  dept_id BIGINT NOT NULL AUTO_INCREMENT,
  parent_id BIGINT,
  dept_path VARCHAR(255),
  dept_name VARCHAR(128),
  sort INT,
  leader VARCHAR(128),
  phone VARCHAR(11),
  email VARCHAR(64),
  status INT,
  create_by BIGINT,
  update_by BIGINT,
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  PRIMARY KEY (dept_id),
  KEY idx_sys_dept_parent_id (parent_id),
  KEY idx_sys_dept_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='部门';

CREATE TABLE IF NOT EXISTS sys_config (
  id BIGINT NOT NULL AUTO_INCREMENT,
  config_name VARCHAR(128),
  config_key VARCHAR(128),
  config_value VARCHAR(255),
  config_type VARCHAR(64),
  is_frontend VARCHAR(64),
  remark VARCHAR(128),
  create_by BIGINT,
  update_by BIGINT,
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  PRIMARY KEY (id),
  KEY idx_sys_config_config_key (config_key),
  KEY idx_sys_config_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='参数';

CREATE TABLE IF NOT EXISTS sys_user (
  user_id BIGINT NOT NULL AUTO_INCREMENT,
  username VARCHAR(64),
  password VARCHAR(128),
  nick_name VARCHAR(128),
  phone VARCHAR(11),
  role_id BIGINT,
  salt VARCHAR(255),
  avatar VARCHAR(255),
  sex VARCHAR(255),
  email VARCHAR(128),
  dept_id BIGINT,
  post_id BIGINT,
  remark VARCHAR(255),
  status VARCHAR(4),
  create_by BIGINT,
  update_by BIGINT,
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  PRIMARY KEY (user_id),
  KEY idx_sys_user_username (username),
  KEY idx_sys_user_create_by (create_by),
  KEY idx_sys_user_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='用户';

CREATE TABLE IF NOT EXISTS sys_dict_type (
  dict_id BIGINT NOT NULL AUTO_INCREMENT,
  dict_name VARCHAR(128),
  dict_type VARCHAR(128),
  status INT,
  remark VARCHAR(255),
  create_by BIGINT,
  update_by BIGINT,
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  PRIMARY KEY (dict_id),
  KEY idx_sys_dict_type_dict_type (dict_type),
  KEY idx_sys_dict_type_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='字典类型';

CREATE TABLE IF NOT EXISTS sys_dict_data (
  dict_code BIGINT NOT NULL AUTO_INCREMENT,
  dict_sort BIGINT,
  dict_label VARCHAR(128),
  dict_value VARCHAR(255),
  dict_type VARCHAR(64),
  css_class VARCHAR(128),
  list_class VARCHAR(128),
  is_default VARCHAR(8),
  status INT,
  "default" VARCHAR(8),
  remark VARCHAR(255),
  create_by BIGINT,
  update_by BIGINT,
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  PRIMARY KEY (dict_code),
  KEY idx_sys_dict_data_dict_type (dict_type),
  KEY idx_sys_dict_data_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='字典数据';

CREATE TABLE IF NOT EXISTS sys_job (
  job_id BIGINT NOT NULL AUTO_INCREMENT,
  job_name VARCHAR(255),
  job_group VARCHAR(255),
  job_type INT,
  cron_expression VARCHAR(255),
  invoke_target VARCHAR(255),
  args VARCHAR(255),
  misfire_policy BIGINT,
  concurrent INT,
  status INT,
  entry_id INT,
  create_by BIGINT,
  update_by BIGINT,
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  PRIMARY KEY (job_id),
  KEY idx_sys_job_create_by (create_by),
  KEY idx_sys_job_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='定时任务';

CREATE TABLE IF NOT EXISTS sys_tables (
  table_id BIGINT NOT NULL AUTO_INCREMENT,
  table_name VARCHAR(255),
  table_comment VARCHAR(255),
  class_name VARCHAR(255),
  tpl_category VARCHAR(255),
  package_name VARCHAR(255),
  module_name VARCHAR(255),
  module_front_name VARCHAR(255) COMMENT '前端文件名',
  business_name VARCHAR(255),
  function_name VARCHAR(255),
  function_author VARCHAR(255),
  pk_column VARCHAR(255),
  pk_go_field VARCHAR(255),
  pk_json_field VARCHAR(255),
  options VARCHAR(255),
  tree_code VARCHAR(255),
  tree_parent_code VARCHAR(255),
  tree_name VARCHAR(255),
  tree BOOLEAN DEFAULT FALSE,
  crud BOOLEAN DEFAULT TRUE,
  remark VARCHAR(255),
  is_data_scope INT,
  is_actions INT,
  is_auth INT,
  is_logical_delete VARCHAR(1),
  logical_delete BOOLEAN,
  logical_delete_column VARCHAR(128),
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  create_by BIGINT,
  update_by BIGINT,
  PRIMARY KEY (table_id),
  KEY idx_sys_tables_table_name (table_name),
  KEY idx_sys_tables_deleted_at (deleted_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='代码生成的表';

CREATE TABLE IF NOT EXISTS sys_columns (
  column_id BIGINT NOT NULL AUTO_INCREMENT,
  table_id BIGINT,
  column_name VARCHAR(128),
  column_comment VARCHAR(128),
  column_type VARCHAR(128),
  go_type VARCHAR(128),
  go_field VARCHAR(128),
  json_field VARCHAR(128),
  is_pk VARCHAR(4),
  is_increment VARCHAR(4),
  is_required VARCHAR(4),
  is_insert VARCHAR(4),
  is_edit VARCHAR(4),
  is_list VARCHAR(4),
  is_query VARCHAR(4),
  query_type VARCHAR(128),
  html_type VARCHAR(128),
  dict_type VARCHAR(128),
  sort BIGINT,
  list VARCHAR(1),
  pk BOOLEAN,
  required BOOLEAN,
  super_column BOOLEAN,
  usable_column BOOLEAN,
  increment BOOLEAN,
  "insert" BOOLEAN,
  edit BOOLEAN,
  query BOOLEAN,
  remark VARCHAR(255),
  fk_table_name LONGTEXT,
  fk_table_name_class LONGTEXT,
  fk_table_name_package LONGTEXT,
  fk_label_id LONGTEXT,
  fk_label_name VARCHAR(255),
  create_by BIGINT,
  "update_By" BIGINT,
  created_at DATETIME,
  updated_at DATETIME,
  deleted_at DATETIME,
  PRIMARY KEY (column_id),
  KEY idx_sys_columns_table_id (table_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='代码生成的列';
