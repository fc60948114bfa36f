CREATE TABLE IF NOT EXISTS operate_logs (
  uid SERIAL,
  "OperateRole" VARCHAR(128),
  "OperateIP" VARCHAR(128),
  "ReqUrl" VARCHAR(1024),
  "OperateTime" BIGINT,
  "StatusCode" INTEGER,
  "Content" TEXT,
  PRIMARY KEY (uid)
);

CREATE TABLE IF NOT EXISTS sys_casbin_rule (
  id SERIAL,
  ptype VARCHAR(100),
  v0 VARCHAR(100),
  v1 VARCHAR(100),
  v2 VARCHAR(100),
  v3 VARCHAR(100),
  v4 VARCHAR(100),
  v5 VARCHAR(100),
  v6 VARCHAR(25),
  v7 VARCHAR(25),
  PRIMARY KEY (id)
);

CREATE TABLE IF NOT EXISTS sys_post (
  post_id SERIAL,
  post_name VARCHAR(128),
  post_code VARCHAR(128),
  sort INTEGER,
  status INTEGER,
  remark VARCHAR(255),
  create_by BIGINT,
  update_by BIGINT,
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  PRIMARY KEY (post_id)
);

CREATE TABLE IF NOT EXISTS sys_menu (
  menu_id SERIAL,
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
  sort INTEGER,
  visible VARCHAR(1),
  is_frame VARCHAR(1) DEFAULT '0',
  create_by BIGINT,
  update_by BIGINT,
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  PRIMARY KEY (menu_id)
);

CREATE TABLE IF NOT EXISTS sys_menu_api_rule (
  sys_menu_menu_id BIGINT NOT NULL,
  sys_api_id BIGINT NOT NULL,
  PRIMARY KEY (sys_menu_menu_id, sys_api_id)
);

CREATE TABLE IF NOT EXISTS sys_api (
  id SERIAL,
  handle VARCHAR(128),
  title VARCHAR(128),
  path VARCHAR(128),
  action VARCHAR(16),
  type VARCHAR(16),
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  create_by BIGINT,
  update_by BIGINT,
  PRIMARY KEY (id)
);

CREATE TABLE IF NOT EXISTS sys_login_log (
  id SERIAL,
  username VARCHAR(128),
  status VARCHAR(4),
  ipaddr VARCHAR(255),
  login_location VARCHAR(255),
  browser VARCHAR(255),
  os VARCHAR(255),
  platform VARCHAR(255),
  login_time TIMESTAMP,
  remark VARCHAR(255),
  msg VARCHAR(255),
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  create_by BIGINT,
  update_by BIGINT,
  PRIMARY KEY (id)
);

CREATE TABLE IF NOT EXISTS sys_opera_log (
  id SERIAL,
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
  oper_param TEXT,
  status VARCHAR(4),
  oper_time TIMESTAMP,
  json_result VARCHAR(255),
  remark VARCHAR(255),
  latency_time VARCHAR(128),
  user_agent VARCHAR(255),
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  create_by BIGINT,
  update_by BIGINT,
  PRIMARY KEY (id)
);

CREATE TABLE IF NOT EXISTS sys_role (
  role_id SERIAL,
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
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  PRIMARY KEY (role_id)
);

CREATE TABLE IF NOT EXISTS sys_role_menu (
  role_id BIGINT NOT NULL,
  menu_id BIGINT NOT NULL,
  PRIMARY KEY (role_id, menu_id)
);

CREATE TABLE IF NOT EXISTS sys_role_dept (
  role_id BIGINT NOT NULL,
  dept_id BIGINT NOT NULL,
  PRIMARY KEY (role_id, dept_id)
);

CREATE TABLE IF NOT EXISTS sys_dept (
  dept_id SERIAL,
  parent_id BIGINT,
  dept_path VARCHAR(255),
  dept_name VARCHAR(128),
  sort INTEGER,
  leader VARCHAR(128),
  phone VARCHAR(11),
  email VARCHAR(64),
  status INTEGER,
  create_by BIGINT,
  update_by BIGINT,
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  PRIMARY KEY (dept_id)
);

CREATE TABLE IF NOT EXISTS sys_config (
  id SERIAL,
  config_name VARCHAR(128),
  config_key VARCHAR(128),
  config_value VARCHAR(255),
  config_type VARCHAR(64),
  is_frontend VARCHAR(64),
  remark VARCHAR(128),
  create_by BIGINT,
  update_by BIGINT,
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  PRIMARY KEY (id)
);

CREATE TABLE IF NOT EXISTS sys_user (
  user_id SERIAL,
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
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  PRIMARY KEY (user_id)
);

CREATE TABLE IF NOT EXISTS sys_dict_type (
  dict_id SERIAL,
  dict_name VARCHAR(128),
  dict_type VARCHAR(128),
  status INTEGER,
  remark VARCHAR(255),
  create_by BIGINT,
  update_by BIGINT,
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  PRIMARY KEY (dict_id)
);

CREATE TABLE IF NOT EXISTS sys_dict_data (
  dict_code SERIAL,
  dict_sort BIGINT,
  dict_label VARCHAR(128),
  dict_value VARCHAR(255),
  dict_type VARCHAR(64),
  css_class VARCHAR(128),
  list_class VARCHAR(128),
  is_default VARCHAR(8),
  status INTEGER,
  "default" VARCHAR(8),
  remark VARCHAR(255),
  create_by BIGINT,
  update_by BIGINT,
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  PRIMARY KEY (dict_code)
);

CREATE TABLE IF NOT EXISTS sys_job (
  job_id SERIAL,
  job_name VARCHAR(255),
  job_group VARCHAR(255),
  job_type INTEGER,
  cron_expression VARCHAR(255),
  invoke_target VARCHAR(255),
  args VARCHAR(255),
  misfire_policy BIGINT,
  concurrent INTEGER,
  status INTEGER,
  entry_id INTEGER,
  create_by BIGINT,
  update_by BIGINT,
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  PRIMARY KEY (job_id)
);

CREATE TABLE IF NOT EXISTS sys_tables (
  table_id SERIAL,
  table_name VARCHAR(255),
  table_comment VARCHAR(255),
  class_name VARCHAR(255),
  tpl_category VARCHAR(255),
  package_name VARCHAR(255),
  module_name VARCHAR(255),
  module_front_name VARCHAR(255),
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
  is_data_scope INTEGER,
  is_actions INTEGER,
  is_auth INTEGER,
  is_logical_delete VARCHAR(1),
  logical_delete BOOLEAN,
  logical_delete_column VARCHAR(128),
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  create_by BIGINT,
  update_by BIGINT,
  PRIMARY KEY (table_id)
);

CREATE TABLE IF NOT EXISTS sys_columns (
  column_id SERIAL,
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
  fk_table_name TEXT,
  fk_table_name_class TEXT,
  fk_table_name_package TEXT,
  fk_label_id TEXT,
  fk_label_name VARCHAR(255),
  create_by BIGINT,
  update_by BIGINT,
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  deleted_at TIMESTAMP,
  PRIMARY KEY (column_id)
);

INSERT INTO sys_dept (dept_id, parent_id, dept_path, dept_name, sort, leader, phone, email, status, create_by, update_by, created_at, updated_at) VALUES
(1, 0, '/0/1/', 'brandel', 0, 'admin', '', '', 2, 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP);

INSERT INTO sys_post (post_id, post_name, post_code, sort, status, remark, create_by, update_by, created_at, updated_at) VALUES
(1, '首席执行官', 'CEO', 0, 2, '', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(2, '项目经理', 'PM', 1, 2, '', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(3, '运营', 'OP', 2, 2, '', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP);

INSERT INTO sys_role (role_id, role_name, status, role_key, role_sort, flag, remark, admin, data_scope, create_by, update_by, created_at, updated_at) VALUES
(1, 'admin', '2', 'admin', 1, '', '', TRUE, '1', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP);

INSERT INTO sys_config (id, config_name, config_key, config_value, config_type, is_frontend, remark, create_by, update_by, created_at, updated_at) VALUES
(1, '主框架页-默认皮肤样式名称', 'sys_index_skinName', 'skin-green', 'Y', '0', '蓝色 skin-blue、绿色 skin-green、紫色 skin-purple、红色 skin-red、黄色 skin-yellow', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(2, '主框架页-侧边栏主题', 'sys_index_sideTheme', 'theme-dark', 'Y', '0', '深色主题theme-dark，浅色主题theme-light', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(3, '系统名称', 'sys_app_name', 'brandel管理系统', 'Y', '1', '', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(4, '系统logo', 'sys_app_logo', '', 'Y', '1', '', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP);

INSERT INTO sys_dict_type (dict_id, dict_name, dict_type, status, remark, create_by, update_by, created_at, updated_at) VALUES
(1, '系统开关', 'sys_normal_disable', 2, '系统开关列表', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(2, '用户性别', 'sys_user_sex', 2, '用户性别列表', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(3, '菜单状态', 'sys_show_hide', 2, '菜单状态列表', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(4, '系统是否', 'sys_yes_no', 2, '系统是否列表', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(5, '任务状态', 'sys_job_status', 2, '任务状态列表', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(6, '任务分组', 'sys_job_group', 2, '任务分组列表', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(7, '任务类型', 'sys_job_type', 2, '任务类型列表', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(8, '系统状态', 'sys_common_status', 2, '登录和操作的状态列表', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(9, '菜单类型', 'sys_menu_type', 2, '菜单类型列表', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP);

INSERT INTO sys_dict_data (dict_code, dict_sort, dict_label, dict_value, dict_type, css_class, list_class, is_default, status, "default", remark, create_by, update_by, created_at, updated_at) VALUES
(1, 0, '正常', '2', 'sys_normal_disable', '', '', '', 2, '', '系统正常', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(2, 1, '停用', '1', 'sys_normal_disable', '', '', '', 2, '', '系统停用', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(3, 0, '男', '0', 'sys_user_sex', '', '', '', 2, '', '性别男', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(4, 1, '女', '1', 'sys_user_sex', '', '', '', 2, '', '性别女', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(5, 2, '未知', '2', 'sys_user_sex', '', '', '', 2, '', '性别未知', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(6, 0, '显示', '0', 'sys_show_hide', '', '', '', 2, '', '显示菜单', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(7, 1, '隐藏', '1', 'sys_show_hide', '', '', '', 2, '', '隐藏菜单', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(8, 0, '是', 'Y', 'sys_yes_no', '', '', '', 2, '', '系统默认是', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(9, 1, '否', 'N', 'sys_yes_no', '', '', '', 2, '', '系统默认否', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(10, 0, '正常', '2', 'sys_job_status', '', '', '', 2, '', '任务启用', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(11, 1, '停用', '1', 'sys_job_status', '', '', '', 2, '', '任务停用', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(12, 0, '默认', 'DEFAULT', 'sys_job_group', '', '', '', 2, '', '默认分组', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(13, 1, '系统', 'SYSTEM', 'sys_job_group', '', '', '', 2, '', '系统分组', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(14, 0, '接口', '1', 'sys_job_type', '', '', '', 2, '', 'HTTP 任务', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(15, 1, '函数', '2', 'sys_job_type', '', '', '', 2, '', '程序内的任务函数', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(16, 0, '成功', '1', 'sys_common_status', '', '', '', 2, '', '正常状态', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(17, 1, '失败', '2', 'sys_common_status', '', '', '', 2, '', '失败状态', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(18, 0, '目录', 'M', 'sys_menu_type', '', '', '', 2, '', '目录', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(19, 1, '菜单', 'C', 'sys_menu_type', '', '', '', 2, '', '页面', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(20, 2, '按钮', 'F', 'sys_menu_type', '', '', '', 2, '', '按钮', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP);

INSERT INTO sys_job (job_id, job_name, job_group, job_type, cron_expression, invoke_target, args, misfire_policy, concurrent, status, entry_id, create_by, update_by, created_at, updated_at) VALUES
(1, '示例任务', 'DEFAULT', 2, '0 */5 * * * *', 'ExamplesOne', 'hello', 1, 1, 1, 0, 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP);

INSERT INTO sys_menu (menu_id, menu_name, title, icon, path, paths, menu_type, action, permission, parent_id, no_cache, breadcrumb, component, sort, visible, is_frame, create_by, update_by, created_at, updated_at) VALUES
(2, 'Admin', '系统管理', 'api-server', '/admin', '/0/2', 'M', '', '', 0, FALSE, '', 'Layout', 10, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(3, 'SysUserManage', '用户管理', 'user', '/admin/sys-user', '/0/2/3', 'C', '', 'admin:sysUser:list', 2, FALSE, '', '/admin/sys-user/index', 10, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(4, '', '查询', '', '', '/0/2/3/4', 'F', 'GET', 'admin:sysUser:query', 3, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(5, '', '新增', '', '', '/0/2/3/5', 'F', 'POST', 'admin:sysUser:add', 3, FALSE, '', '', 1, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(6, '', '修改', '', '', '/0/2/3/6', 'F', 'PUT', 'admin:sysUser:edit', 3, FALSE, '', '', 2, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(7, '', '删除', '', '', '/0/2/3/7', 'F', 'DELETE', 'admin:sysUser:remove', 3, FALSE, '', '', 3, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(8, 'SysRoleManage', '角色管理', 'peoples', '/admin/sys-role', '/0/2/8', 'C', '', 'admin:sysRole:list', 2, FALSE, '', '/admin/sys-role/index', 20, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(9, '', '查询', '', '', '/0/2/8/9', 'F', 'GET', 'admin:sysRole:query', 8, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(10, '', '新增', '', '', '/0/2/8/10', 'F', 'POST', 'admin:sysRole:add', 8, FALSE, '', '', 1, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(11, '', '修改', '', '', '/0/2/8/11', 'F', 'PUT', 'admin:sysRole:edit', 8, FALSE, '', '', 2, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(12, '', '删除', '', '', '/0/2/8/12', 'F', 'DELETE', 'admin:sysRole:remove', 8, FALSE, '', '', 3, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(13, 'SysMenuManage', '菜单管理', 'tree-table', '/admin/sys-menu', '/0/2/13', 'C', '', 'admin:sysMenu:list', 2, FALSE, '', '/admin/sys-menu/index', 30, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(14, '', '查询', '', '', '/0/2/13/14', 'F', 'GET', 'admin:sysMenu:query', 13, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(15, '', '新增', '', '', '/0/2/13/15', 'F', 'POST', 'admin:sysMenu:add', 13, FALSE, '', '', 1, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(16, '', '修改', '', '', '/0/2/13/16', 'F', 'PUT', 'admin:sysMenu:edit', 13, FALSE, '', '', 2, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(17, '', '删除', '', '', '/0/2/13/17', 'F', 'DELETE', 'admin:sysMenu:remove', 13, FALSE, '', '', 3, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(18, 'SysDeptManage', '部门管理', 'tree', '/admin/sys-dept', '/0/2/18', 'C', '', 'admin:sysDept:list', 2, FALSE, '', '/admin/sys-dept/index', 40, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(19, '', '查询', '', '', '/0/2/18/19', 'F', 'GET', 'admin:sysDept:query', 18, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(20, '', '新增', '', '', '/0/2/18/20', 'F', 'POST', 'admin:sysDept:add', 18, FALSE, '', '', 1, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(21, '', '修改', '', '', '/0/2/18/21', 'F', 'PUT', 'admin:sysDept:edit', 18, FALSE, '', '', 2, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(22, '', '删除', '', '', '/0/2/18/22', 'F', 'DELETE', 'admin:sysDept:remove', 18, FALSE, '', '', 3, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(23, 'SysPostManage', '岗位管理', 'pass', '/admin/sys-post', '/0/2/23', 'C', '', 'admin:sysPost:list', 2, FALSE, '', '/admin/sys-post/index', 50, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(24, '', '查询', '', '', '/0/2/23/24', 'F', 'GET', 'admin:sysPost:query', 23, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(25, '', '新增', '', '', '/0/2/23/25', 'F', 'POST', 'admin:sysPost:add', 23, FALSE, '', '', 1, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(26, '', '修改', '', '', '/0/2/23/26', 'F', 'PUT', 'admin:sysPost:edit', 23, FALSE, '', '', 2, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(27, '', '删除', '', '', '/0/2/23/27', 'F', 'DELETE', 'admin:sysPost:remove', 23, FALSE, '', '', 3, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(28, 'SysDictManage', '字典管理', 'education', '/admin/dict', '/0/2/28', 'C', '', 'admin:sysDictType:list', 2, FALSE, '', '/admin/dict/index', 60, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(29, '', '查询', '', '', '/0/2/28/29', 'F', 'GET', 'admin:sysDictType:query', 28, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(30, '', '新增', '', '', '/0/2/28/30', 'F', 'POST', 'admin:sysDictType:add', 28, FALSE, '', '', 1, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(31, '', '修改', '', '', '/0/2/28/31', 'F', 'PUT', 'admin:sysDictType:edit', 28, FALSE, '', '', 2, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(32, '', '删除', '', '', '/0/2/28/32', 'F', 'DELETE', 'admin:sysDictType:remove', 28, FALSE, '', '', 3, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(33, 'SysDictDataManage', '字典数据', 'education', '/admin/dict/data/:dictId', '/0/2/33', 'C', '', 'admin:sysDictData:list', 2, FALSE, '', '/admin/dict/data', 61, '1', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(34, 'SysConfigManage', '参数管理', 'swagger', '/admin/sys-config', '/0/2/34', 'C', '', 'admin:sysConfig:list', 2, FALSE, '', '/admin/sys-config/index', 70, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(35, '', '查询', '', '', '/0/2/34/35', 'F', 'GET', 'admin:sysConfig:query', 34, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(36, '', '新增', '', '', '/0/2/34/36', 'F', 'POST', 'admin:sysConfig:add', 34, FALSE, '', '', 1, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(37, '', '修改', '', '', '/0/2/34/37', 'F', 'PUT', 'admin:sysConfig:edit', 34, FALSE, '', '', 2, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(38, '', '删除', '', '', '/0/2/34/38', 'F', 'DELETE', 'admin:sysConfig:remove', 34, FALSE, '', '', 3, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(39, 'SysConfigSet', '参数设置', 'system-tools', '/admin/sys-config/set', '/0/2/39', 'C', '', 'admin:sysConfigSet:list', 2, FALSE, '', '/admin/sys-config/set', 71, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(40, 'SysApiManage', '接口管理', 'api-doc', '/admin/sys-api', '/0/2/40', 'C', '', 'admin:sysApi:list', 2, FALSE, '', '/admin/sys-api/index', 80, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(41, '', '查询', '', '', '/0/2/40/41', 'F', 'GET', 'admin:sysApi:query', 40, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(42, '', '修改', '', '', '/0/2/40/42', 'F', 'PUT', 'admin:sysApi:edit', 40, FALSE, '', '', 1, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(43, 'SysLog', '日志管理', 'log', '/admin/log', '/0/2/43', 'M', '', '', 2, FALSE, '', '/admin/log/index', 90, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(44, 'SysLoginLogManage', '登录日志', 'logininfor', '/admin/sys-login-log', '/0/2/43/44', 'C', '', 'admin:sysLoginLog:list', 43, FALSE, '', '/admin/sys-login-log/index', 10, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(45, '', '删除', '', '', '/0/2/43/44/45', 'F', 'DELETE', 'admin:sysLoginLog:remove', 44, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(46, 'SysOperLogManage', '操作日志', 'skill', '/admin/sys-oper-log', '/0/2/43/46', 'C', '', 'admin:sysOperLog:list', 43, FALSE, '', '/admin/sys-oper-log/index', 20, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(47, '', '删除', '', '', '/0/2/43/46/47', 'F', 'DELETE', 'admin:sysOperLog:remove', 46, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(60, 'SysTools', '系统工具', 'system-tools', '/sys-tools', '/0/60', 'M', '', '', 0, FALSE, '', 'Layout', 20, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(61, 'Monitor', '服务监控', 'monitor', '/sys-tools/monitor', '/0/60/61', 'C', '', 'sysTools:serverMonitor:list', 60, FALSE, '', '/sys-tools/monitor', 10, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(62, 'SysJobManage', '定时任务', 'time-range', '/sys-tools/sys-job', '/0/60/62', 'C', '', 'admin:sysJob:list', 60, FALSE, '', '/sys-tools/sys-job/index', 20, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(63, '', '查询', '', '', '/0/60/62/63', 'F', 'GET', 'admin:sysJob:query', 62, FALSE, '', '', 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(64, '', '新增', '', '', '/0/60/62/64', 'F', 'POST', 'admin:sysJob:add', 62, FALSE, '', '', 1, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(65, '', '修改', '', '', '/0/60/62/65', 'F', 'PUT', 'admin:sysJob:edit', 62, FALSE, '', '', 2, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(66, '', '删除', '', '', '/0/60/62/66', 'F', 'DELETE', 'admin:sysJob:remove', 62, FALSE, '', '', 3, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(67, '', '启动', '', '', '/0/60/62/67', 'F', 'GET', 'admin:sysJob:start', 62, FALSE, '', '', 4, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(68, '', '停止', '', '', '/0/60/62/68', 'F', 'GET', 'admin:sysJob:remove', 62, FALSE, '', '', 5, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(70, 'DevTools', '开发工具', 'dev-tools', '/dev-tools', '/0/70', 'M', '', '', 0, FALSE, '', 'Layout', 30, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(71, 'Gen', '代码生成', 'code', '/dev-tools/gen', '/0/70/71', 'C', '', 'dev:gen:list', 70, FALSE, '', '/dev-tools/gen/index', 10, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(72, 'EditTable', '代码生成修改', 'build', '/dev-tools/editTable', '/0/70/72', 'C', '', 'dev:gen:edit', 70, FALSE, '', '/dev-tools/gen/editTable', 11, '1', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(73, 'Build', '表单构建', 'build', '/dev-tools/build', '/0/70/73', 'C', '', 'dev:build:list', 70, FALSE, '', '/dev-tools/build/index', 20, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(74, 'Swagger', '系统接口', 'guide', '/dev-tools/swagger', '/0/70/74', 'C', '', 'dev:swagger:list', 70, FALSE, '', '/dev-tools/swagger/index', 30, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(80, 'Game', '游戏运营', 'international', '/game', '/0/80', 'M', '', '', 0, FALSE, '', 'Layout', 40, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(81, 'GameServer', '服务器管理', 'server', '/game/game-server', '/0/80/81', 'C', '', 'game:gameServer:list', 80, FALSE, '', '/game/game-server/index', 10, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(82, 'GameNotice', '游戏公告', 'message', '/game/game-notice', '/0/80/82', 'C', '', 'game:gameNotice:list', 80, FALSE, '', '/game/game-notice/index', 20, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(83, 'Marquee', '跑马灯', 'bell', '/game/marquee', '/0/80/83', 'C', '', 'game:marquee:list', 80, FALSE, '', '/game/marquee/index', 30, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(84, 'SystemMail', '系统邮件', 'email', '/game/system-mail', '/0/80/84', 'C', '', 'game:systemMail:list', 80, FALSE, '', '/game/system-mail/index', 40, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(85, 'RedeemCode', '兑换码', 'shopping', '/game/redeem-code', '/0/80/85', 'C', '', 'game:redeemCode:list', 80, FALSE, '', '/game/redeem-code/index', 50, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(86, 'MuteWords', '屏蔽字', 'lock', '/game/mute-words', '/0/80/86', 'C', '', 'game:muteWords:list', 80, FALSE, '', '/game/mute-words/index', 60, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(87, 'ItemConfig', '道具配置', 'list', '/game/item-config', '/0/80/87', 'C', '', 'game:itemConfig:list', 80, FALSE, '', '/game/item-config/index', 70, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(88, 'GameRole', '角色查询', 'peoples', '/game/game-role', '/0/80/88', 'C', '', 'game:gameRole:list', 80, FALSE, '', '/game/game-role/index', 80, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(89, 'GameAccount', '账号查询', 'user', '/game/game-account', '/0/80/89', 'C', '', 'game:gameAccount:list', 80, FALSE, '', '/game/game-account/index', 90, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(90, 'GameOperateLog', '操作日志查询', 'log', '/game/operate-log', '/0/80/90', 'C', '', 'game:gameOperateLog:list', 80, FALSE, '', '/game/operate-log/index', 100, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(100, 'Statics', '数据统计', 'chart', '/statics', '/0/100', 'M', '', '', 0, FALSE, '', 'Layout', 50, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(101, 'DashBoard', '数据看板', 'dashboard', '/statics/dashboard', '/0/100/101', 'C', '', 'statics:dashBoard:list', 100, FALSE, '', '/statics/dashboard/index', 10, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(102, 'Ltv', 'LTV', 'money', '/statics/ltv', '/0/100/102', 'C', '', 'statics:ltv:list', 100, FALSE, '', '/statics/ltv/index', 20, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(103, 'Dau', '日活跃用户', 'people', '/statics/dau', '/0/100/103', 'C', '', 'statics:dau:list', 100, FALSE, '', '/statics/dau/index', 30, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(104, 'Retention', '留存', 'chart', '/statics/retention', '/0/100/104', 'C', '', 'statics:retention:list', 100, FALSE, '', '/statics/retention/index', 40, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(105, 'DailyReport', '日报', 'documentation', '/statics/daily-report', '/0/100/105', 'C', '', 'statics:dailyReport:list', 100, FALSE, '', '/statics/daily-report/index', 50, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(106, 'ActionFunnel', '行为漏斗', 'nested', '/statics/action-funnel', '/0/100/106', 'C', '', 'statics:actionFunnel:list', 100, FALSE, '', '/statics/action-funnel/index', 60, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(107, 'Loss', '流失分析', 'row', '/statics/loss', '/0/100/107', 'C', '', 'statics:loss:list', 100, FALSE, '', '/statics/loss/index', 70, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP),
(108, 'Online', '在线人数', 'online', '/statics/online', '/0/100/108', 'C', '', 'statics:online:list', 100, FALSE, '', '/statics/online/index', 80, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP);
